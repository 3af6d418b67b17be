/*
 * Builds the text and status windows and returns them as a pair of references only when both could
 * be constructed, otherwise nothing.
 */
#include "viewer/viewer_screen.h"

#include "console/console.h"
#include "viewer/document.h"

namespace viewer {

std::optional<ViewerScreen> construct_viewer_screen(screen::TextWindow* text_storage,
                                                    screen::TextWindow* status_storage) {
    screen::TextWindow* text = screen::construct_window(text_storage, 0, kStatusBarRows,
                                                        console::kColumns, console::kRows, 14, 1);
    screen::TextWindow* status =
        screen::construct_window(status_storage, 0, 1, console::kColumns, 1, 0, 7);
    if (text == nullptr || status == nullptr) {
        // Only a window whose storage argument was null is released here; a record the caller
        // supplied is left to the caller.
        if (text != nullptr && text_storage == nullptr) {
            screen::release_window(text);
        }
        if (status != nullptr && status_storage == nullptr) {
            screen::release_window(status);
        }
        return std::nullopt;
    }
    return ViewerScreen{*text, *status};
}

}  // namespace viewer
