// How the web view paints, chosen once at start from the machine's graphics devices. Its own
// small library, so the benchmark's minimal window can make the same choice.
#pragma once

#include <filesystem>

namespace fw {

// WebKit paints the page's tiles through GL. Without a GPU (no render node this process may open,
// as in a virtual machine or under Xvfb) that GL is Mesa's software renderer, which paints the
// tiles several times slower than WebKit's own CPU painter and keeps each texture in ordinary
// memory besides; then the web view paints on the CPU. Compositing is unchanged, and a choice
// the user made in the environment stays. Call before any thread starts and before a window opens.
void choose_page_painting(const std::filesystem::path& dri = "/dev/dri");
// True when `dri` holds a render node (renderD*) this process may read and write.
bool has_render_node(const std::filesystem::path& dri);

}  // namespace fw
