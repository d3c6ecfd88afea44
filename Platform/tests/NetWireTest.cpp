/*
 * Checks the peers' wire format purely in memory: the text form of guids, records turned into
 * bytes and back, and frames rebuilt from a byte stream. Most record tests compare what Encode
 * wrote with what Decode reads, while Writer and Reader build or take apart bytes by hand where
 * Encode would hide the case or the exact layout matters. The framing tests share the bytes of
 * Stream(), feed them to a FrameAssembler and judge it by the frames its callback gets and the
 * status Feed returns.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform/Net/Peer.h"
#include "Platform/Net/Wire.h"

namespace {

namespace net = platform::net;
namespace wire = platform::net::wire;

// The bytes follow the order of the text, at least at both ends: the first pair of digits, C7, is
// bytes[0] and the last, F6, is bytes[15]. Braces and letter case do not matter to Parse, but
// ToString gives braces and capitals.
TEST(NetGuid, ParsesAndPrintsTheRegistryForm) {
  net::Guid guid;
  ASSERT_TRUE(net::Guid::Parse(L"{C75CF9CE-F3B4-4133-9211-7FBC917494F6}", guid));
  EXPECT_EQ(guid.ToString(), L"{C75CF9CE-F3B4-4133-9211-7FBC917494F6}");
  EXPECT_EQ(guid.bytes[0], 0xC7);
  EXPECT_EQ(guid.bytes[15], 0xF6);
  net::Guid bare;
  ASSERT_TRUE(net::Guid::Parse(L"c75cf9ce-f3b4-4133-9211-7fbc917494f6", bare));
  EXPECT_EQ(bare, guid);
  EXPECT_FALSE(guid.IsNull());
  EXPECT_TRUE(net::Guid().IsNull());
  EXPECT_NE(net::Guid::Random(), net::Guid::Random());
}

// In order: nothing, bare braces, a digit short, no closing brace, a plus for a hyphen, a G among
// the digits, and one brace too many.
TEST(NetGuid, RefusesMalformedText) {
  for (const wchar_t* text : {L"", L"{}", L"{C75CF9CE-F3B4-4133-9211-7FBC917494F}", L"{C75CF9CE-F3B4-4133-9211-7FBC917494F6",
                              L"C75CF9CE+F3B4-4133-9211-7FBC917494F6", L"{C75CF9CE-F3B4-4133-9211-7FBC917494G6}",
                              L"{C75CF9CE-F3B4-4133-9211-7FBC917494F6}}"}) {
    net::Guid guid;
    // A mark that no text here would produce: those with leading digits start with C7, so a Parse
    // that wrote before it had checked the whole text would replace the 42.
    guid.bytes[0] = 42;
    EXPECT_FALSE(net::Guid::Parse(text, guid)) << text;
    EXPECT_EQ(guid.bytes[0], 42) << "a refused text leaves the guid as it was";
  }
}

// Both guids are new on each call, so a test that compares them must keep the record it encoded.
// The session name holds a letter outside ASCII to put the text conversion to work.
wire::Welcome SampleWelcome() {
  wire::Welcome welcome;
  welcome.application = net::Guid::Random();
  welcome.instance = net::Guid::Random();
  welcome.sessionName = L"Session \u00e9";
  welcome.you = 3;
  welcome.host = 1;
  welcome.hostName = L"Host";
  return welcome;
}

TEST(NetWire, RecordsSurviveTheirEncoding) {
  const wire::Welcome welcome = SampleWelcome();
  wire::Welcome read;
  const std::vector<std::uint8_t> bytes = wire::Encode(welcome);
  ASSERT_TRUE(wire::Decode(bytes.data(), bytes.size(), read));
  EXPECT_EQ(read.application, welcome.application);
  EXPECT_EQ(read.instance, welcome.instance);
  EXPECT_EQ(read.sessionName, welcome.sessionName);
  EXPECT_EQ(read.you, 3u);
  EXPECT_EQ(read.host, 1u);
  EXPECT_EQ(read.hostName, L"Host");

  wire::EnumResponse response;
  response.nonce = 77;
  response.desc.application = welcome.application;
  response.desc.instance = welcome.instance;
  response.desc.maxPlayers = 2;
  response.desc.currentPlayers = 2;
  response.desc.sessionName = L"Session";
  response.port = 1315;
  const std::vector<std::uint8_t> datagram = wire::Encode(response);
  wire::EnumResponse back;
  ASSERT_TRUE(wire::Decode(datagram.data(), datagram.size(), back));
  EXPECT_EQ(back.nonce, 77u);
  EXPECT_EQ(back.desc.maxPlayers, 2u);
  EXPECT_EQ(back.desc.currentPlayers, 2u);
  EXPECT_EQ(back.desc.sessionName, L"Session");
  EXPECT_EQ(back.port, 1315);
  // A request is not a response.
  wire::EnumRequest request;
  EXPECT_FALSE(wire::Decode(datagram.data(), datagram.size(), request));

  // A refusal names the refusing host's version.
  const std::vector<std::uint8_t> refusal = wire::Encode(wire::Reject{net::Result::InvalidVersion, 7});
  wire::Reject reject;
  ASSERT_TRUE(wire::Decode(refusal.data(), refusal.size(), reject));
  EXPECT_EQ(reject.reason, net::Result::InvalidVersion);
  EXPECT_EQ(reject.version, 7);
  // A Reject made without a version carries this build's own, which is what lets the tests below
  // write only the reason.
  EXPECT_EQ(wire::Reject().version, wire::Version);
}

// Reads the bytes as the record kind of `sample`.
template <class Record>
bool DecodeLike(const Record&, const std::uint8_t* data, std::size_t size) {
  // The unnamed parameter only tells the compiler which Record to read; decoding goes into a fresh
  // record, so no field of the sample can pass for one that was read.
  Record record;
  return wire::Decode(data, size, record);
}

TEST(NetWire, EveryCutOrPaddedRecordIsRefused) {
  wire::Hello hello;
  hello.application = net::Guid::Random();
  hello.name = L"Joiner";
  hello.listenPort = 5;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::function<bool(const std::uint8_t*, std::size_t)> read;
  };
  const auto reader = [](const auto& record) {
    // The sample is captured by copy because some callers pass a temporary, which is gone before
    // the reader runs. Wrapped in std::function, the readers of three record types fit one table.
    return [record](const std::uint8_t* data, std::size_t size) { return DecodeLike(record, data, size); };
  };
  const Case cases[] = {
      {"welcome", wire::Encode(SampleWelcome()), reader(wire::Welcome())},
      {"hello", wire::Encode(hello), reader(hello)},
      {"reject", wire::Encode(wire::Reject{net::Result::SessionFull}), reader(wire::Reject())},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = c.bytes;
    // With one byte added, the loop runs from nothing to one byte too many, and just one size may
    // decode. A Reject takes 6 bytes, so sizes 0 to 5 and 7 must fail and 6 must pass.
    bytes.push_back(0);
    for (std::size_t size = 0; size <= bytes.size(); ++size) {
      EXPECT_EQ(c.read(bytes.data(), size), size == c.bytes.size()) << c.what << ", " << size << " bytes";
    }
  }
}

TEST(NetWire, NamesAreCutAndBoundedOnTheWire) {
  wire::Welcome welcome = SampleWelcome();
  // Encode cuts the name rather than failing. The length has to stay above MaxNameLength: if that
  // limit grew past 400, nothing would be cut and the size expected below would not be met.
  welcome.hostName = std::wstring(400, L'n');
  const std::vector<std::uint8_t> bytes = wire::Encode(welcome);
  wire::Welcome read;
  ASSERT_TRUE(wire::Decode(bytes.data(), bytes.size(), read));
  EXPECT_EQ(read.hostName.size(), net::MaxNameLength);

  // A name longer on the wire than any cut name is malformed.
  wire::Writer w;
  // Written by hand because Encode would cut the name. The rest follows the layout of Hello, and
  // the length written matches the bytes behind it, so the name's size is the one thing left to
  // refuse.
  w.U32(wire::Magic);
  w.U16(wire::Version);
  w.Id(net::Guid::Random());
  w.Id(net::Guid::Random());
  w.U16(static_cast<std::uint16_t>(wire::MaxNameBytes + 1));
  w.Bytes(std::string(wire::MaxNameBytes + 1, 'x').data(), wire::MaxNameBytes + 1);
  w.U16(0);
  wire::Hello hello;
  EXPECT_FALSE(wire::Decode(w.Data().data(), w.Data().size(), hello));
}

// A joiner of one version learns from a host of another why it cannot join: the first frame of each
// (Hello) and the host's answer (Reject) keep their kinds and layouts in every version.
TEST(NetWire, TheFramesEveryVersionReadsKeepTheirKindsAndLayouts) {
  // Plain numbers on purpose: comparing with the enum's names alone would still pass after someone
  // renumbered the kinds, and peers of other versions would then misread these frames.
  EXPECT_EQ(static_cast<int>(wire::Kind::Hello), 1);
  EXPECT_EQ(static_cast<int>(wire::Kind::Reject), 3);
  wire::Hello hello;
  hello.application = net::Guid::Random();
  hello.instance = net::Guid::Random();
  hello.name = L"J";
  const std::vector<std::uint8_t> bytes = wire::Encode(hello);
  // Magic, version, application, instance, a name of one byte, the port earlier joiners listened on.
  ASSERT_EQ(bytes.size(), 4u + 2u + 16u + 16u + 2u + 1u + 2u);
  // Read field by field, since encoding and decoding with the same code would not notice a change
  // made to both. The version sits at offset 4, right behind the magic, and the application at
  // offset 6.
  wire::Reader r(bytes.data(), bytes.size());
  EXPECT_EQ(r.U32(), wire::Magic);
  EXPECT_EQ(r.U16(), wire::Version);
  EXPECT_EQ(r.Id(), hello.application);
  // Four bytes of reason, then two of version: 6 in all.
  const std::vector<std::uint8_t> refusal = wire::Encode(wire::Reject{net::Result::InvalidVersion});
  ASSERT_EQ(refusal.size(), 6u);
  wire::Reader reject(refusal.data(), refusal.size());
  EXPECT_EQ(reject.U32(), static_cast<std::uint32_t>(net::Result::InvalidVersion));
  EXPECT_EQ(reject.U16(), wire::Version);
}

// Three frames with payloads of 3, 0 and 1000 bytes. Each has a four-byte length that counts the
// kind byte and the payload, so the lengths are 4, 1 and 1001 and the stream is 8 + 5 + 1005 =
// 1018 bytes.
std::vector<std::uint8_t> Stream() {
  std::vector<std::uint8_t> stream;
  for (const auto& frame : {wire::Frame(wire::Kind::Data, std::vector<std::uint8_t>{1, 2, 3}),
                            wire::Frame(wire::Kind::Ready, std::vector<std::uint8_t>{}),
                            wire::Frame(wire::Kind::Data, std::vector<std::uint8_t>(1000, 7))}) {
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  return stream;
}

TEST(NetWire, FramesComeOutWhateverTheChunksOfTheStream) {
  const std::vector<std::uint8_t> stream = Stream();
  // Chunks of 1 and 3 split the length field itself, 5 is a length and a kind, and 64 brings both
  // small frames with the start of the large one. The last size feeds everything at once.
  for (std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(5), std::size_t(64), stream.size()}) {
    wire::FrameAssembler assembler(2000);
    std::vector<std::pair<std::uint8_t, std::size_t>> frames;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      // The last chunk may be shorter: 1018 bytes in chunks of 64 leave 58.
      const std::size_t size = std::min(chunk, stream.size() - at);
      EXPECT_EQ(assembler.Feed(stream.data() + at, size, [&](std::uint8_t kind, const std::uint8_t* payload, std::size_t n) {
        frames.emplace_back(kind, n);
        // Ready has no payload, so there is no last byte to look at.
        if (n > 0) {
          EXPECT_EQ(payload[n - 1], n == 3 ? 3 : 7);
        }
        return true;
      }), wire::FrameAssembler::Status::Ok);
    }
    const std::vector<std::pair<std::uint8_t, std::size_t>> expected = {
        {std::uint8_t(wire::Kind::Data), 3}, {std::uint8_t(wire::Kind::Ready), 0}, {std::uint8_t(wire::Kind::Data), 1000}};
    EXPECT_EQ(frames, expected) << "chunks of " << chunk;
    EXPECT_EQ(assembler.Buffered(), 0u);
  }
}

TEST(NetWire, EmptyAndOversizedFramesEndTheStream) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    wire::FrameAssembler::Status status;
  };
  // Lengths are little-endian: e9 03 is 1001 and e8 03 is 1000. Zero is refused because even a
  // frame without payload counts its kind. The last case is exactly at the limit, so it is
  // accepted and waits for the rest of its payload.
  const Case cases[] = {
      {{0, 0, 0, 0, 8}, wire::FrameAssembler::Status::Empty},
      {{0xe9, 0x03, 0, 0}, wire::FrameAssembler::Status::Oversized},  // 1001 bytes against a limit of 1000
      {{0xff, 0xff, 0xff, 0xff}, wire::FrameAssembler::Status::Oversized},
      {{0xe8, 0x03, 0, 0, 8}, wire::FrameAssembler::Status::Ok},
  };
  for (const Case& c : cases) {
    wire::FrameAssembler assembler(1000);
    int frames = 0;
    EXPECT_EQ(assembler.Feed(c.bytes.data(), c.bytes.size(), [&](std::uint8_t, const std::uint8_t*, std::size_t) { return ++frames, true; }),
              c.status);
    EXPECT_EQ(frames, 0);
    EXPECT_LE(assembler.Buffered(), 5u);
    if (c.status == wire::FrameAssembler::Status::Ok) continue;
    // Nothing more comes out of a broken stream.
    const std::vector<std::uint8_t> more = Stream();
    // The status sticks: well-formed frames fed after the error give the same status and no
    // callback, because the start of the next frame can no longer be known.
    EXPECT_EQ(assembler.Feed(more.data(), more.size(), [&](std::uint8_t, const std::uint8_t*, std::size_t) { return ++frames, true; }),
              c.status);
    EXPECT_EQ(frames, 0);
  }
}

// A stream takes small frames until its player is known, then larger ones: the limit judges each frame
// as its header comes.
TEST(NetWire, TheLimitMayChangeBetweenFrames) {
  const std::vector<std::uint8_t> stream = Stream();
  wire::FrameAssembler assembler(10);
  std::vector<std::size_t> sizes;
  EXPECT_EQ(assembler.Feed(stream.data(), stream.size(), [&](std::uint8_t, const std::uint8_t*, std::size_t n) {
    sizes.push_back(n);
    // Raised from inside the callback, in the middle of one Feed. Lengths 4 and 1 pass the limit
    // of 10, and the new limit must already hold when the header of 1001 is judged.
    if (sizes.size() == 2) assembler.SetLimit(2000);
    return true;
  }), wire::FrameAssembler::Status::Ok);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 0, 1000}));
  // The same stream without the raise ends as Oversized, which shows that the first limit was
  // really in force.
  wire::FrameAssembler strict(10);
  EXPECT_EQ(strict.Feed(stream.data(), stream.size(), [](std::uint8_t, const std::uint8_t*, std::size_t) { return true; }),
            wire::FrameAssembler::Status::Oversized);
}

TEST(NetWire, AFrameCallbackCanStopTheFeed) {
  const std::vector<std::uint8_t> stream = Stream();
  wire::FrameAssembler assembler(2000);
  int frames = 0;
  // The count is 1 at the first frame, so the callback returns false there, and the two complete
  // frames behind it must not be delivered.
  assembler.Feed(stream.data(), stream.size(), [&](std::uint8_t, const std::uint8_t*, std::size_t) { return ++frames < 1; });
  EXPECT_EQ(frames, 1);
}

}  // namespace
