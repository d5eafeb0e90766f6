// ostreldesk: the desktop program. Command-line arguments are ignored.
#include "app.hpp"

int main() { return shell::desktop_main(); }
