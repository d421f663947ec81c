/*
 * Tests read_dropped_image_json, which uses up a recent drop of the requested text and answers
 * with a JSON record of name, content type and base64 data, or with one of the ERR_DROP_ texts.
 * Each test writes files in a fresh folder and drops them, moving a shared instant by hand. The
 * cases cover the content type, which comes only from leading bytes, the exact size limit, and a
 * refusal for each kind of thing a path can name. They also cover expiry, names that come from the
 * page's text, the bridge entry read_dropped_image with its argument and state errors, running out
 * of memory, and the exact error texts.
 */
#include "shell/read_dropped_image.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "../../support/replaced_operator_new.hpp"
#include "answer_probe.hpp"
#include "drop_folder.hpp"
#include "shell/base64.hpp"
#include "shell/dropped_image_record_for_testing.hpp"
#include "shell/window_event_listener.hpp"

namespace qv::shell {
namespace {

namespace fs = std::filesystem;
using for_testing::DroppedImage;
using for_testing::serialize_dropped_image;
using for_testing::unsupported_image_type_error;
using namespace std::chrono_literals;

class ReadDroppedImageTest : public DropFolderTest {
 protected:
  // The drop is recorded at whatever instant now_ holds when this is called.
  void drop(const fs::path& path) { DropFolderTest::drop(*table_, path); }
  std::expected<std::string, std::string> read(std::string_view path) {
    return read_dropped_image_json(*table_, path);
  }
  // The answer the command must give for these bytes under this name.
  static std::string expected_json(std::string name, std::string type, std::string_view bytes) {
    return serialize_dropped_image(
        DroppedImage{std::move(name), std::move(type), base64_encode(bytes)});
  }

  // The table's clock lambda shares now_, so a test moves time by assigning *now_.
  std::shared_ptr<Instant> now_ = std::make_shared<Instant>(Instant{} + 500s);
  std::shared_ptr<DropAuthorization> table_ =
      std::make_shared<DropAuthorization>([now = now_] { return *now; });
};

// The file name's extension is ignored. A JPEG needs its three leading bytes, a PNG the full
// 8-byte signature, and WebP 12 bytes with "WEBP" after the RIFF size. GIF, BMP and other RIFF
// files are refused.
TEST_F(ReadDroppedImageTest, ContentTypeComesFromTheFirstBytesOnly) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> type;  // nothing: refused as unsupported
  };
  const Case cases[] = {
      {"empty.png", "", std::nullopt},
      {"one.jpg", "\xff", std::nullopt},
      {"two.jpg", "\xff\xd8", std::nullopt},
      {"three.jpg", "\xff\xd8\xff", "image/jpeg"},
      {"sig-only.png", kPngSignature, "image/png"},
      {"short-sig.png", kPngSignature.substr(0, 7), std::nullopt},
      {"min.webp", std::string("RIFF\x01\x02\x03\x04WEBP", 12), "image/webp"},
      {"short.webp", "RIFF\x01\x02\x03\x04WEB", std::nullopt},
      {"riff.wav", std::string("RIFF\0\0\0\0WAVEfmt ", 16), std::nullopt},
      {"anim.gif", "GIF89a\x01\x00\x01\x00\x80\x00\x00", std::nullopt},
      {"pic.bmp", std::string("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0", 14), std::nullopt},
      {"png-as.jpg", kPngSignature + "IHDR body bytes", "image/png"},
      {"jpeg-as.png", "\xff\xd8\xff\xe0 JFIF and more", "image/jpeg"},
  };
  for (const auto& c : cases) {
    // Each case writes and drops its own file, because a read uses up its drop.
    const fs::path path = write_file(c.name, c.bytes);
    drop(path);
    auto answer = read(path.native());
    if (c.type) {
      ASSERT_TRUE(answer) << c.name << ": " << answer.error();
      EXPECT_EQ(*answer, expected_json(c.name, *c.type, c.bytes)) << c.name;
    } else {
      EXPECT_EQ(answer, std::unexpected(std::string(ERR_DROP_UNSUPPORTED_TYPE))) << c.name;
    }
  }
  // The error text the for_testing helper gives matches the constant.
  EXPECT_EQ(unsupported_image_type_error(), ERR_DROP_UNSUPPORTED_TYPE);
}

// A file of exactly MAX_DROPPED_IMAGE_BYTES is read in full, and one byte more is refused.
TEST_F(ReadDroppedImageTest, SizeLimitIsExactlyTenMebibytes) {
  std::string bytes = kPngSignature;
  bytes.resize(MAX_DROPPED_IMAGE_BYTES);
  for (std::size_t i = kPngSignature.size(); i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 131 + (i >> 9));
  const fs::path at_limit = write_file("at-limit.png", bytes);
  bytes.push_back('x');
  const fs::path over_limit = write_file("over-limit.png", bytes);
  // Takes the extra byte back off, so bytes again equals the contents of at_limit.png.
  bytes.pop_back();

  drop(at_limit);
  drop(over_limit);
  auto answer = read(at_limit.native());
  ASSERT_TRUE(answer) << answer.error();
  // EXPECT_TRUE on the comparison prints neither string if it fails.
  EXPECT_TRUE(*answer == expected_json("at-limit.png", "image/png", bytes));
  EXPECT_EQ(read(over_limit.native()), std::unexpected(std::string(ERR_DROP_TOO_LARGE)));
}

// The refusal depends on what the path names once links are followed. A directory, FIFO, device or
// link to a folder is not a file, while a missing target is unreadable. A link to an image is
// read, under the link's own name.
TEST_F(ReadDroppedImageTest, WhatThePathNamesDecidesTheRefusal) {
  const fs::path folder = dir_ / "folder";
  fs::create_directory(folder);
  const fs::path fifo = dir_ / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path deleted = write_file("deleted.png", kPngSignature);
  const fs::path image = write_file("real.png", kPngSignature);
  fs::create_symlink(image, dir_ / "link.png");
  fs::create_symlink(folder, dir_ / "link-to-folder");
  fs::create_symlink(dir_ / "missing.png", dir_ / "dangling.png");

  const std::pair<fs::path, std::expected<std::string, std::string>> cases[] = {
      {folder, std::unexpected(std::string(ERR_DROP_NOT_A_FILE))},
      {fifo, std::unexpected(std::string(ERR_DROP_NOT_A_FILE))},  // must not block
      {"/dev/null", std::unexpected(std::string(ERR_DROP_NOT_A_FILE))},
      {dir_ / "link-to-folder", std::unexpected(std::string(ERR_DROP_NOT_A_FILE))},
      {deleted, std::unexpected(std::string(ERR_DROP_UNREADABLE))},
      {dir_ / "dangling.png", std::unexpected(std::string(ERR_DROP_UNREADABLE))},
      {dir_ / "link.png", expected_json("link.png", "image/png", kPngSignature)},
  };
  // Every path is dropped before deleted.png is removed, so its read is authorised but finds no
  // file.
  for (const auto& [path, _] : cases) drop(path);
  fs::remove(deleted);
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(read(path.native()), expected) << path;
    // Every outcome uses up the drop, failures included.
    EXPECT_EQ(read(path.native()), std::unexpected(std::string(ERR_DROP_NOT_AUTHORIZED)))
        << "the first read used up the drop of " << path;
  }
}

// A read is authorised only by a drop of that path recorded within the last 10 s, and each drop
// allows a single read.
TEST_F(ReadDroppedImageTest, OnlyARecentDropOfThatPathAuthorisesOneRead) {
  const fs::path image = write_file("a.png", kPngSignature);
  const auto refused = std::unexpected(std::string(ERR_DROP_NOT_AUTHORIZED));
  EXPECT_EQ(read(image.native()), refused) << "never dropped";

  const Instant t0 = *now_;
  drop(image);
  *now_ = t0 + 10s;
  EXPECT_TRUE(read(image.native())) << "exactly 10 s old";
  EXPECT_EQ(read(image.native()), refused) << "second read";

  *now_ = t0;
  drop(image);
  *now_ = t0 + 10s + 1ns;
  // At 10 s + 1 ns the drop is too old, and the clock does not move, so both reads are refused.
  EXPECT_EQ(read(image.native()), refused);
  EXPECT_EQ(read(image.native()), refused);
  // The drop is made at the current instant, so its age at the next read is zero.
  drop(image);  // a new drop authorises again
  EXPECT_TRUE(read(image.native()));
}

TEST_F(ReadDroppedImageTest, NameIsTheFinalComponentThePageWrote) {
  const fs::path image = write_file("photo.png", kPngSignature);
  drop(image);
  // The name comes from the last component of the text the page sent, after "//" and "." are
  // reduced.
  EXPECT_EQ(read((dir_.native() + "//./photo.png")),
            expected_json("photo.png", "image/png", kPngSignature));

  // Quotes, backslashes and control characters in a name are escaped in the answer.
  const std::string odd = "say \"hi\"\\\n\x01.png";
  const fs::path odd_path = write_file(odd, kPngSignature);
  drop(odd_path);
  auto answer = read(odd_path.native());
  ASSERT_TRUE(answer);
  // Parsing the answer and reading its name back shows that the quotes, backslash and control
  // bytes were escaped and survive the round trip.
  EXPECT_EQ(nlohmann::json::parse(*answer).at("name"), odd);
}

// The page is shown a name that is not UTF-8 with U+FFFD in place of its bad bytes, and reads the
// file once by that text; the name it gets back is the default one, since the text names no file.
TEST_F(ReadDroppedImageTest, AFileNamedInBytesThatAreNotUtf8IsReadByThePageText) {
  fs::create_directory(dir_ / "caf\xe9");
  const fs::path latin1 = write_file("caf\xe9/photo.png", kPngSignature);
  const fs::path bad_name = write_file("bad \xff.png", kPngSignature);
  const auto refused = std::unexpected(std::string(ERR_DROP_NOT_AUTHORIZED));
  drop(latin1);
  drop(bad_name);
  // The bad byte is only in the folder name; the final component is valid UTF-8, so it stays the
  // file's name.
  EXPECT_EQ(read(app::page_path_text(latin1)),
            expected_json("photo.png", "image/png", kPngSignature));
  // The final component of this text contains U+FFFD and names no file on disk, so the answer
  // carries the default name "reference-image".
  EXPECT_EQ(read(app::page_path_text(bad_name)),
            expected_json("reference-image", "image/png", kPngSignature));
  EXPECT_EQ(read(app::page_path_text(bad_name)), refused) << "one read per drop";

  // Two files that the page sees under one text: it cannot say which it means.
  const fs::path other = write_file("bad \xfe.png", "\xff\xd8\xff");
  // Recorded straight into the table at the current instant. Both names show the page the same
  // text.
  table_->record(std::vector{bad_name, other});
  // The shared entry is ambiguous, so the read is refused as unreadable and uses up the entry.
  EXPECT_EQ(read(app::page_path_text(other)), std::unexpected(std::string(ERR_DROP_UNREADABLE)));
  // That one entry is gone, so the other file's text finds nothing.
  EXPECT_EQ(read(app::page_path_text(bad_name)), refused);
}

// Bad arguments and missing managed state are rejected before the table is touched, so the drop is
// still there for the valid call that follows.
TEST_F(ReadDroppedImageTest, BridgeLookupFailuresLeaveTheDropForTheNextCall) {
  const fs::path image = write_file("a.png", kPngSignature);
  drop(image);
  auto state = std::make_shared<app::ManagedState>();
  // With the table registered as managed state, the bridge can find it under the name
  // "authorization".
  state->manage(table_);

  struct Case {
    nlohmann::json args;
    std::shared_ptr<const app::ManagedState> state;
    std::string text;
  };
  // The cases are, in order: an absent path, a null path, a number for the path, and no state at
  // all.
  const Case cases[] = {
      {nlohmann::json::object(), state, app::missing_argument_text("read_dropped_image", "path")},
      {{{"path", nullptr}}, state, app::missing_argument_text("read_dropped_image", "path")},
      {{{"path", 7}}, state, app::argument_type_text("read_dropped_image", "path", "a string")},
      {{{"path", image.native()}},
       nullptr,
       app::unmanaged_state_text("read_dropped_image", "authorization")},
  };
  for (const auto& c : cases) {
    auto probe = std::make_shared<AnswerProbe>();
    read_dropped_image(probe_request("read_dropped_image", c.args, probe, c.state));
    ASSERT_TRUE(probe->rejected) << c.args;
    EXPECT_EQ(*probe->rejected, c.text);
  }

  auto probe = std::make_shared<AnswerProbe>();
  // The first valid call reads the file and resolves with the JSON answer.
  read_dropped_image(probe_request("read_dropped_image", {{"path", image.native()}}, probe, state));
  ASSERT_TRUE(probe->resolved);
  EXPECT_EQ(*probe->resolved, expected_json("a.png", "image/png", kPngSignature));

  probe = std::make_shared<AnswerProbe>();
  read_dropped_image(probe_request("read_dropped_image", {{"path", image.native()}}, probe, state));
  // The second valid call finds the drop used up.
  ASSERT_TRUE(probe->rejected);
  EXPECT_EQ(*probe->rejected, std::string(ERR_DROP_NOT_AUTHORIZED));
}

TEST_F(ReadDroppedImageTest, NoMemoryForTheAnswerIsAnUnreadableFile) {
  std::string bytes = kPngSignature;
  // 2 << 20 is 2 MiB, so from here on any allocation of 1 MiB or more throws.
  bytes.resize(2 << 20, 'x');
  const fs::path image = write_file("big.png", bytes);
  drop(image);
  fail_allocations_from = 1 << 20;
  auto answer = read(image.native());
  // The limit is restored before the assertions, so they allocate normally.
  fail_allocations_from = SIZE_MAX;
  EXPECT_EQ(answer, std::unexpected(std::string(ERR_DROP_UNREADABLE)));
  // A read that ran out of memory still used up the drop.
  EXPECT_EQ(read(image.native()), std::unexpected(std::string(ERR_DROP_NOT_AUTHORIZED)));
}

TEST(DroppedImageTexts, ExactBytes) {
  // The counts are in bytes of UTF-8. Each text ends with "。", which takes three bytes.
  const std::pair<std::string_view, std::size_t> texts[] = {
      {ERR_DROP_NOT_AUTHORIZED, 45}, {ERR_DROP_UNREADABLE, 30},       {ERR_DROP_NOT_A_FILE, 44},
      {ERR_DROP_TOO_LARGE, 29},      {ERR_DROP_UNSUPPORTED_TYPE, 38},
  };
  for (auto [text, bytes] : texts) {
    EXPECT_EQ(text.size(), bytes) << text;
    EXPECT_TRUE(text.ends_with("。")) << text;
  }
  // Fields come out in the order name, content_type, data_base64, and the quote in the name is
  // escaped.
  EXPECT_EQ(serialize_dropped_image({"a\"b.png", "image/webp", "UklGRg=="}),
            R"({"name":"a\"b.png","content_type":"image/webp","data_base64":"UklGRg=="})");
}

}  // namespace
}  // namespace qv::shell
