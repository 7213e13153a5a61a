// The main window's status line, callable from any thread.
#pragma once

#include <string_view>

namespace vrx {

// Shows an info text (empty: clears it) unless an error text is latched; logs it when log is true.
void gf_showStatus(std::string_view text, bool log);
// gf_showStatus with the empty text.
void gf_clearStatus();
// Latches an error text and logs "Error {}" with it.
void gf_showError(std::string_view text);

}  // namespace vrx
