#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

// Cuts a whole-file text into lines: a line runs up to the next CR or LF or to the end; after it
// one CR, then one LF, is skipped. So CR LF, a lone CR and a lone LF each end one line; LF CR
// ends two; a final break gives no further empty line. The caller refuses texts holding NUL.
std::vector<std::string> splitLines(std::string_view text);
// The same lines as views into `text`, without a copy of any line.
std::vector<std::string_view> splitLineViews(std::string_view text);
// The same lines handed out by number, for a caller that keeps them its own way: `room(count)`
// once with how many there are, then `place(i, line)` for each, from several threads at once
// on a large text (each number once, in no particular order).
void placeLines(std::string_view text, const std::function<void(std::size_t)>& room,
                const std::function<void(std::size_t, std::string_view)>& place);

} // namespace tarvelin
