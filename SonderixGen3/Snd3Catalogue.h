#pragma once
// The module catalogue's fixed order: the modules before the splitters, the three splitter
// records, then the complete amplifier models.

#include "ovxModuleCoreInfo.h"

#include <string>
#include <vector>

// Appends every registered module in stock order.
void snd3RegisterModules(ovxModuleCoreList& cores);

// The names of the registered modules in stock order (the tools that go through the catalogue).
std::vector<std::string> snd3ModuleNames();

// The seven module categories in the chooser's order.
void snd3RegisterCategories(ovxModuleCategoryList& categories);
