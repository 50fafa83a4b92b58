#pragma once
// The labels a module panel's skin description gives its controls and groups of controls, for the
// user guide: read from "<folder>/<module>.skin" (a routing module's panel from its block in the editor's description,
// "<folder>/../editor.skin"), controls first, in the order described. A panel made "like" another starts from that
// panel's controls, less those it names "without".

#include <string>
#include <vector>

// The labels of the panel's controls (each once); none when the module has no description.
std::vector<std::string> ovxGuidePanelLabels(const std::string& folder, const std::string& module);
// The labels as the guide lists them, as the panel shows them: "THRESHOLD, ATTACK, VOLUME".
std::string ovxGuideControlList(const std::vector<std::string>& labels);
