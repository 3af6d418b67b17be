#include "app/menu.h"

namespace app {

// Placeholders until the stored screens land.
void opening_menu() {}

std::uint8_t closing_screen() {
    return 0;
}

void paint_bar(std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t) {}

}  // namespace app
