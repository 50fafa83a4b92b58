#pragma once
// The module catalogue's fixed order: the modules before the splitters, the three splitter
// records, then the complete amplifier models.

#include "ovxModuleCoreInfo.h"

// Appends every registered module in stock order.
void snd3RegisterModules(ovxModuleCoreList& cores);

// The seven module categories in the chooser's order.
void snd3RegisterCategories(ovxModuleCategoryList& categories);
