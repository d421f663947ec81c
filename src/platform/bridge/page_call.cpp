#include "platform/bridge/page_call.hpp"

#include "platform/web/ascii.hpp"
#include "platform/web/json_nesting.hpp"
#include "platform/web/utf8.hpp"

namespace qv::bridge {
namespace {

using nlohmann::json;
constexpr auto npos = std::string_view::npos;

// The message is read in two steps: first its members and those of "args" are found as raw text
// (bounded work, nothing copied), then each piece that matters is checked and only then parsed.
// So a hostile argument is refused by name, and no text deeper than the bound ever becomes a
// JSON value (the JSON library copies and destroys values recursively).

constexpr bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skip_space(std::string_view t, std::size_t i) {
  while (i < t.size() && is_space(t[i])) ++i;
  return i;
}

// The index after the string that opens at t[i], or npos when the text ends inside it.
std::size_t string_end(std::string_view t, std::size_t i) {
  for (++i; i < t.size(); ++i) {
    if (t[i] == '\\')
      ++i;
    else if (t[i] == '"')
      return i + 1;
  }
  return npos;
}

// The index after the value that starts at t[i], found without reading it: a string, an array
// or object up to its matching bracket, or a scalar up to the next delimiter. npos when the text
// ends first. The brackets are only counted; the value's own form is checked when it is parsed.
std::size_t value_end(std::string_view t, std::size_t i) {
  if (i >= t.size()) return npos;
  if (t[i] == '"') return string_end(t, i);
  if (t[i] == '[' || t[i] == '{') {
    std::size_t depth = 0;
    for (; i < t.size(); ++i) {
      const char c = t[i];
      if (c == '"') {
        i = string_end(t, i);
        if (i == npos) return npos;
        --i;
      } else if (c == '[' || c == '{') {
        ++depth;
      } else if ((c == ']' || c == '}') && --depth == 0) {
        return i + 1;
      }
    }
    return npos;
  }
  while (i < t.size() && !is_space(t[i]) && t[i] != ',' && t[i] != ']' && t[i] != '}') ++i;
  return i;
}

struct Member {
  std::string_view key, value;  // raw text: the key with its quotes
};

// The members of the object that the whole of `t` holds, in order; nullopt when it holds none.
std::optional<std::vector<Member>> object_members(std::string_view t) {
  std::vector<Member> members;
  std::size_t i = skip_space(t, 0);
  if (i >= t.size() || t[i] != '{') return std::nullopt;
  i = skip_space(t, i + 1);
  const bool empty = i < t.size() && t[i] == '}';
  while (!empty) {
    if (i >= t.size() || t[i] != '"') return std::nullopt;
    const std::size_t key_end = string_end(t, i);
    if (key_end == npos) return std::nullopt;
    const std::string_view key = t.substr(i, key_end - i);
    i = skip_space(t, key_end);
    if (i >= t.size() || t[i] != ':') return std::nullopt;
    i = skip_space(t, i + 1);
    const std::size_t end = value_end(t, i);
    if (end == npos || end == i) return std::nullopt;
    members.push_back({key, t.substr(i, end - i)});
    i = skip_space(t, end);
    if (i >= t.size() || (t[i] != ',' && t[i] != '}')) return std::nullopt;
    if (t[i] == '}') break;
    i = skip_space(t, i + 1);
  }
  if (skip_space(t, i + 1) != t.size()) return std::nullopt;
  return members;
}

// Whether a "\uXXXX" escape in the text stands for half of a surrogate pair without the other
// half. JSON allows such text, but it is no Unicode text and has no UTF-8 form.
bool has_lone_surrogate(std::string_view t) {
  bool awaiting_low = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '\\' || i + 1 >= t.size() || t[i + 1] != 'u') {
      if (awaiting_low) return true;
      if (t[i] == '\\') ++i;  // a two-character escape
      continue;
    }
    int unit = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
      const int digit = k < t.size() ? web::ascii_hex_value(t[k]) : -1;
      if (digit < 0) return false;  // not an escape: the parser refuses the text
      unit = unit * 16 + digit;
    }
    i += 5;
    const bool high = unit >= 0xD800 && unit <= 0xDBFF, low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (awaiting_low != low) return true;
    awaiting_low = high;
  }
  return awaiting_low;
}

// Why a value's text cannot be taken as it stands, or nullopt when it can.
std::optional<std::string> unreadable_reason(std::string_view value) {
  if (web::json_nests_deeper_than(value, web::kMaxJsonNesting))
    return "nested deeper than " + std::to_string(web::kMaxJsonNesting) + " levels";
  if (!web::is_valid_utf8(value)) return "the text is not UTF-8";
  if (has_lone_surrogate(value)) return "a string holds a lone UTF-16 surrogate";
  return std::nullopt;
}

// Parses a value whose text is known to be readable; nullopt when it is no JSON value. The JSON
// library takes a NUL byte for the end of its input, which would read "1\0x" as 1; JSON allows
// no raw NUL anywhere, so such a text is no value.
std::optional<json> parse_value(std::string_view value) {
  if (value.find('\0') != std::string_view::npos) return std::nullopt;
  json parsed = json::parse(value, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

std::optional<json> readable_value(std::string_view value) {
  if (unreadable_reason(value)) return std::nullopt;
  return parse_value(value);
}

std::optional<std::string> member_name(std::string_view key) {
  auto name = readable_value(key);
  if (!name || !name->is_string()) return std::nullopt;
  return name->get<std::string>();
}

}  // namespace

std::expected<PageCall, MalformedCall> read_page_call(std::string_view text) {
  const auto members = object_members(text);
  if (!members) return std::unexpected(MalformedCall{});
  std::optional<std::string_view> id_text, command_text, args_text;
  for (const Member& member : *members) {
    const auto name = member_name(member.key);
    if (name == "id") id_text = member.value;
    if (name == "command") command_text = member.value;
    if (name == "args") args_text = member.value;
  }

  auto id = id_text ? readable_value(*id_text) : std::nullopt;
  if (!id || !(id->is_number_integer() || id->is_string())) return std::unexpected(MalformedCall{});
  const auto malformed = std::unexpected(MalformedCall{*id});
  const auto command = command_text ? readable_value(*command_text) : std::nullopt;
  if (!command || !command->is_string()) return malformed;
  PageCall call{std::move(*id), command->get<std::string>(), json::object(), {}};
  if (!args_text) return call;

  const auto args = object_members(*args_text);
  if (!args) {
    // Not an object: the commands' own lookups refuse it, if it can be read at all.
    auto value = readable_value(*args_text);
    if (!value) return malformed;
    call.args = std::move(*value);
    return call;
  }
  for (const Member& member : *args) {
    const auto name = member_name(member.key);
    if (!name) continue;  // no command can name it
    std::erase_if(call.unreadable, [&](const auto& arg) { return arg.name == *name; });
    call.args.erase(*name);
    if (auto reason = unreadable_reason(member.value)) {
      call.unreadable.push_back({*name, std::move(*reason)});
      continue;
    }
    auto value = parse_value(member.value);
    if (!value) return malformed;
    call.args[*name] = std::move(*value);
  }
  return call;
}

std::string answer_text(const json& id, bool ok, std::string_view value) {
  std::string text = "{\"id\":";
  text += id.dump();
  text += ok ? ",\"ok\":true,\"value\":" : ",\"ok\":false,\"value\":";
  text += value;
  text += '}';
  return text;
}

}  // namespace qv::bridge
