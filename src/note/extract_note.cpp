/*
 * Turns a user's input into a note's JSON by finding the share link in the text, parsing and
 * validating its URL, fetching the page, decoding it as UTF-8 and parsing it, and returns the
 * first error text met along the way. run_extract_note wraps this as a command: it reads the
 * "input" argument and answers the responder once, by resolve or reject.
 */
#include "note/extract_note.hpp"

#include "note/note_fetch.hpp"
#include "note/note_fetch_decode.hpp"
#include "note/note_page.hpp"
#include "note/share_link.hpp"

namespace qv::note {

std::expected<std::string, app::CommandError> extract_note(std::string_view input,
                                                           const NoteFetchSettings& settings) {
  std::optional<std::string> link = find_share_link(input);
  if (!link) return std::unexpected(std::string(ERR_NO_SHARE_LINK));
  auto url = parse_share_link(*link);
  if (!url) return std::unexpected(std::move(url.error()));
  if (auto refused = validate_share_url(*url); !refused)
    return std::unexpected(std::move(refused.error()));

  auto fetched = fetch_note_page(*url, settings);
  if (!fetched) return std::unexpected(std::move(fetched.error()));

  // Always UTF-8, whatever the response or the page declares.
  const std::string page = decode_utf8_lossy(fetched->body);
  // Releasing the raw body once it is decoded keeps one copy of the page alive during the parse,
  // not two.
  fetched->body = std::string();
  // Parsed here, on the task's own thread: the parser takes linear time and never fails.
  auto note = parse_note_html(fetched->source_url, page);
  if (!note) return std::unexpected(std::move(note.error()));
  return serialize_extracted_note(std::move(*note));
}

void run_extract_note(app::CommandRequest request) {
  auto input = app::string_argument(request, "input");
  if (!input) {
    request.responder->reject_text(std::move(input.error()));
    return;
  }
  auto answer = extract_note(*input);
  if (answer)
    request.responder->resolve(std::move(*answer));
  else
    request.responder->reject_text(std::move(answer.error()));
}

}  // namespace qv::note
