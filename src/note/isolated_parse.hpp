#pragma once
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace qv::note {

// Bounds of one page parse in its own process. The defaults are the program's own; tests set
// small ones so that a runaway parse is cut off quickly.
struct IsolatedParseLimits {
  // Processor time the parsing process may use; the kernel stops it there even if we are gone.
  std::chrono::seconds cpu_time{10};
  // Time we wait for the answer before killing the process: catches a parse that hangs without
  // using the processor, and one starved of it on a busy machine.
  std::chrono::milliseconds wall_time{15'000};
};

// How the parsing process ended.
enum class ParseEnd {
  answered,     // it wrote its whole answer and exited normally
  crashed,      // it died by a signal (the processor limit included) or exited without answering
  timed_out,    // it ran past the wall-clock limit and was killed
  not_started,  // the process or its pipe could not be created
};

struct IsolatedParse {
  ParseEnd end = ParseEnd::not_started;
  int signal = 0;  // the signal that ended the process, when one did
  // The note's JSON or the user's error text; ERR_NOTE_NOT_RECOGNIZED unless `end` is answered.
  std::expected<std::string, std::string> answer;
};

// parse_note_html and serialize_extracted_note, run in a child process so that a page which
// crashes the HTML parser, or keeps it busy for minutes, costs only that child. The child has been
// waited for when this returns, on every path.
[[nodiscard]] IsolatedParse run_isolated_parse(std::string_view source_url, std::string_view page,
                                               const IsolatedParseLimits& limits = {});

// The answer of run_isolated_parse alone: the note's JSON, or the error text for the user.
[[nodiscard]] std::expected<std::string, std::string> parse_note_html_isolated(
    std::string_view source_url, std::string_view page, const IsolatedParseLimits& limits = {});

}  // namespace qv::note
