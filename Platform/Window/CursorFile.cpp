/*
 * Parses static and animated cursor files from memory into frames, steps and rates, picks the step
 * for a moment in time, and writes both formats. ReadCursorFile chooses by the first bytes: a RIFF
 * form goes to ReadAni, which splits it into chunks and hands the icon chunks it needs to
 * ReadIconDirectory; other data goes there directly. ReadIconDirectory decodes the first image as
 * PNG or as a bitmap. A refusal travels back as false with its reason in `why`, and ReadCursorFile
 * then empties the result. The functions share no mutable state.
 */
#include "Platform/Window/CursorFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Image/StbCodecs.h"

namespace platform {
namespace {

// Sizes in bytes of the fixed parts of the formats; the readers check against them before reading
// a field, and the writers derive offsets from them.
constexpr std::size_t kDirectoryHeader = 6;
constexpr std::size_t kDirectoryEntry = 16;
constexpr std::size_t kBitmapHeader = 40;
constexpr std::size_t kAniHeader = 36;
constexpr std::uint32_t kAniIconFrames = 1;  // "anih" flags: the frames are cursor files
constexpr std::uint32_t kAniSequence = 2;    // a "seq " list orders the steps

std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Puts the value together byte by byte, so `p` needs no alignment and the host's byte order
// doesn't matter. The casts come before the shifts because a byte of 0x80 or more shifted by 24
// would not fit a signed int.
std::uint32_t Read32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// Keeps the bit pattern, so a negative width or height in a file arrives negative and fails the
// range check in ReadBitmapImage.
std::int32_t ReadSigned32(const std::uint8_t* p) {
  const std::uint32_t value = Read32(p);
  std::int32_t result;
  std::memcpy(&result, &value, sizeof result);
  return result;
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Put16(out, value & 0xFFFFu);
  Put16(out, value >> 16);
}
void PutTag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }
// Overwrites four bytes already written, for sizes known only once the content after them is out;
// `at + 4` must not pass the end of `out`.
void Patch32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Returns false so that a reader can set the reason and leave in one statement.
bool Fail(std::string& why, const std::string& reason) {
  why = reason;
  return false;
}

bool IsPng(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return size >= 8 && std::memcmp(data, signature, 8) == 0;
}

// Fills the size and texels only; ReadIconDirectory sets the hot spot afterwards, since it comes
// from the directory entry.
bool ReadPngImage(const std::uint8_t* data, std::size_t size, CursorImage& image, std::string& why) {
  if (size > static_cast<std::size_t>(INT32_MAX)) return Fail(why, "PNG image too large");
  int width = 0, height = 0, channels = 0;
  // The header alone is read first, so an image with oversized sides is refused before memory for
  // its texels is taken.
  if (!image::stb::Info(data, static_cast<int>(size), &width, &height, &channels))
    return Fail(why, std::string("damaged PNG image: ") + image::stb::FailureReason());
  if (width <= 0 || height <= 0 || width > MaxCursorSide || height > MaxCursorSide)
    return Fail(why, "PNG image of " + std::to_string(width) + " x " + std::to_string(height) + " texels");
  // The final 4 asks for four channels whatever the file holds, so the loop below can step four
  // bytes per texel.
  std::uint8_t* texels = image::stb::Load(data, static_cast<int>(size), &width, &height, &channels, 4);
  if (texels == nullptr) return Fail(why, std::string("damaged PNG image: ") + image::stb::FailureReason());
  image.width = width;
  image.height = height;
  image.argb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::size_t i = 0; i < image.argb.size(); ++i) {
    const std::uint8_t* t = texels + 4 * i;
    image.argb[i] = (static_cast<std::uint32_t>(t[3]) << 24) | (static_cast<std::uint32_t>(t[0]) << 16) |
                    (static_cast<std::uint32_t>(t[1]) << 8) | t[2];
  }
  image::stb::Free(texels);
  return true;
}

// A device-independent bitmap of twice the image's height: the colour rows, then the AND mask rows,
// both bottom first.
bool ReadBitmapImage(const std::uint8_t* data, std::size_t size, CursorImage& image, std::string& why) {
  if (size < kBitmapHeader) return Fail(why, "bitmap header cut short");
  const std::uint32_t headerSize = Read32(data);
  // The colour rows start where the header says it ends, so a longer header is accepted. The upper
  // bound also keeps `size - headerSize` below from wrapping.
  if (headerSize < kBitmapHeader || headerSize > size) return Fail(why, "bad bitmap header size");
  const std::int32_t width = ReadSigned32(data + 4);
  const std::int32_t doubleHeight = ReadSigned32(data + 8);
  const unsigned bits = Read16(data + 14);
  const std::uint32_t compression = Read32(data + 16);
  if (width <= 0 || width > MaxCursorSide || doubleHeight <= 0 || doubleHeight % 2 != 0 ||
      doubleHeight / 2 > MaxCursorSide)
    return Fail(why, "bitmap of " + std::to_string(width) + " x " + std::to_string(doubleHeight) + " texels");
  if (compression != 0) return Fail(why, "compressed bitmap");
  if (bits != 32 && bits != 24) return Fail(why, "bitmap of " + std::to_string(bits) + " bits per texel");
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(doubleHeight / 2);
  // Colour rows are padded to 4 bytes: 5 texels of 24 bits take 15 bytes, and (15 + 3) & ~3 gives
  // 16. Mask rows hold one bit per texel in whole 32-bit words: 33 texels give (64 / 32) * 4 = 8
  // bytes.
  const std::size_t colorPitch = (w * bits / 8 + 3) & ~std::size_t{3};
  const std::size_t maskPitch = ((w + 31) / 32) * 4;
  const std::size_t colorBytes = colorPitch * h;
  const std::size_t available = size - headerSize;
  if (available < colorBytes) return Fail(why, "bitmap texels cut short");
  const std::uint8_t* color = data + headerSize;
  // A 32-bit image may come without its mask, as its alpha can do the job. A 24-bit image has no
  // other source of transparency, so there the mask is required.
  const bool hasMask = available >= colorBytes + maskPitch * h;
  if (bits == 24 && !hasMask) return Fail(why, "bitmap mask cut short");
  const std::uint8_t* mask = hasMask ? color + colorBytes : nullptr;

  image.width = width;
  image.height = static_cast<int>(h);
  image.argb.assign(w * h, 0);
  bool anyAlpha = false;
  for (std::size_t y = 0; y < h; ++y) {
    // Turns the rows over: y = 0, the top row of the result, is the last one stored.
    const std::uint8_t* row = color + (h - 1 - y) * colorPitch;
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t* t = row + x * (bits / 8);
      const std::uint32_t alpha = bits == 32 ? t[3] : 0u;
      anyAlpha = anyAlpha || alpha != 0;
      image.argb[y * w + x] = (alpha << 24) | (static_cast<std::uint32_t>(t[2]) << 16) |
                              (static_cast<std::uint32_t>(t[1]) << 8) | t[0];
    }
  }
  // One texel with a non-zero alpha is enough for the alpha to decide the whole image; the mask is
  // then ignored.
  if (anyAlpha) return true;
  // No alpha: the AND mask says which texels show (bit clear) and which let the screen through.
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = mask != nullptr ? mask + (h - 1 - y) * maskPitch : nullptr;
    for (std::size_t x = 0; x < w; ++x) {
      // The leftmost texel is the highest bit: x = 10 looks at row[1] with 0x80 >> 2 = 0x20.
      // Without a mask no texel counts as transparent, so a 32-bit image with neither alpha nor
      // mask becomes fully opaque.
      const bool transparent = row != nullptr && (row[x / 8] & (0x80u >> (x % 8))) != 0;
      if (!transparent) image.argb[y * w + x] |= 0xFF000000u;
    }
  }
  return true;
}

// A ".cur" or ".ico" file: its first image. Icons take their hot spot in the middle.
bool ReadIconDirectory(const std::uint8_t* data, std::size_t size, CursorImage& image, std::string& why) {
  if (size < kDirectoryHeader) return Fail(why, "cursor file cut short");
  const unsigned type = Read16(data + 2);
  const unsigned count = Read16(data + 4);
  if (Read16(data) != 0 || (type != 1 && type != 2)) return Fail(why, "not a cursor file");
  if (count == 0) return Fail(why, "cursor file without images");
  // The whole directory must be there although only its first entry is read.
  if (size < kDirectoryHeader + kDirectoryEntry * count) return Fail(why, "cursor directory cut short");
  const std::uint8_t* entry = data + kDirectoryHeader;
  const std::uint32_t bytes = Read32(entry + 8);
  const std::uint32_t offset = Read32(entry + 12);
  // The offset is tested first so that `size - offset` can't wrap, which would let an image past
  // the end through.
  if (offset > size || bytes > size - offset || bytes == 0) return Fail(why, "cursor image outside the file");
  const std::uint8_t* imageData = data + offset;
  const bool read = IsPng(imageData, bytes) ? ReadPngImage(imageData, bytes, image, why)
                                            : ReadBitmapImage(imageData, bytes, image, why);
  if (!read) return false;
  // Bytes 4 to 7 of an entry are the hot spot only in a cursor file (type 2); an icon 32 wide gets
  // 16.
  const int hotX = type == 2 ? Read16(entry + 4) : image.width / 2;
  const int hotY = type == 2 ? Read16(entry + 6) : image.height / 2;
  // Keeps the hot spot inside the image: a stored 40 on an image 32 wide becomes 31.
  image.hotX = std::min(hotX, image.width - 1);
  image.hotY = std::min(hotY, image.height - 1);
  return true;
}

// A view into the caller's buffer, valid only as long as that buffer. The fifth tag byte stays
// zero, so the tag can be used as a C string.
struct Chunk {
  char tag[5] = {};
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// The chunks of a RIFF body, each padded to an even size (a last chunk may omit its pad byte).
bool ReadChunks(const std::uint8_t* data, std::size_t size, std::vector<Chunk>& chunks, std::string& why) {
  // Chunks are appended to what `chunks` already holds, so the limit on their number covers
  // several calls that fill the same list.
  std::size_t at = 0;
  while (at < size) {
    if (size - at < 8) return Fail(why, "animated cursor chunk header cut short");
    Chunk chunk;
    std::memcpy(chunk.tag, data + at, 4);
    const std::uint32_t length = Read32(data + at + 4);
    at += 8;
    if (length > size - at) return Fail(why, std::string("chunk \"") + chunk.tag + "\" cut short");
    chunk.data = data + at;
    chunk.size = length;
    chunks.push_back(chunk);
    // A chunk of 5 bytes moves on by 6. If the last one lacks its pad byte, `at` ends one past
    // `size` and the loop stops.
    at += length + (length & 1u);
    if (chunks.size() > 2 * MaxCursorFrames + 16) return Fail(why, "too many chunks in animated cursor");
  }
  return true;
}

// Reads one 32-bit word per step and ignores what follows them. ReadAni limits the step count
// before calling, which keeps `4 * count` small.
bool ReadWords(const Chunk& chunk, std::size_t count, std::vector<std::uint32_t>& words, std::string& why) {
  if (chunk.size < 4 * count) return Fail(why, std::string("chunk \"") + chunk.tag + "\" shorter than its steps");
  words.resize(count);
  for (std::size_t i = 0; i < count; ++i) words[i] = Read32(chunk.data + 4 * i);
  return true;
}

// Needs at least 12 bytes with the RIFF and ACON tags already checked, as ReadCursorFile does. On
// success `sequence` and `rates` have the same length and every step names an existing frame.
bool ReadAni(const std::uint8_t* data, std::size_t size, CursorAnimation& out, std::string& why) {
  const std::uint32_t riffSize = Read32(data + 4);
  // The RIFF size counts from byte 8 and includes the "ACON" tag, so the chunks fill `riffSize -
  // 4` bytes from byte 12. A file of 100 bytes allows at most 92, which leaves 88 for chunks;
  // bytes after the form are ignored.
  if (riffSize < 4 || riffSize > size - 8) return Fail(why, "RIFF size past the end of the file");
  std::vector<Chunk> chunks;
  if (!ReadChunks(data + 12, riffSize - 4, chunks, why)) return false;

  // These point into `chunks`, which must not grow or be reordered from here on. That is why the
  // frames are collected in a list of their own.
  const Chunk* header = nullptr;
  const Chunk* rate = nullptr;
  const Chunk* sequence = nullptr;
  std::vector<Chunk> icons;
  // Chunks may come in any order, so they are gathered before any is interpreted. Of a repeated
  // "anih", "rate" or "seq " the last counts, while the chunks of several "fram" lists add up.
  for (const Chunk& chunk : chunks) {
    const std::string tag(chunk.tag);
    if (tag == "anih") {
      header = &chunk;
    } else if (tag == "rate") {
      rate = &chunk;
    } else if (tag == "seq ") {
      sequence = &chunk;
    } else if (tag == "LIST" && chunk.size >= 4 && std::memcmp(chunk.data, "fram", 4) == 0) {
      if (!ReadChunks(chunk.data + 4, chunk.size - 4, icons, why)) return false;
    }
  }
  if (header == nullptr) return Fail(why, "animated cursor without \"anih\"");
  if (header->size < kAniHeader) return Fail(why, "\"anih\" cut short");
  const std::uint32_t frameCount = Read32(header->data + 4);
  std::uint32_t stepCount = Read32(header->data + 8);
  const std::uint32_t displayRate = Read32(header->data + 28);
  const std::uint32_t flags = Read32(header->data + 32);
  if ((flags & kAniIconFrames) == 0) return Fail(why, "animated cursor frames that are not cursor files");
  if (frameCount == 0 || frameCount > MaxCursorFrames)
    return Fail(why, "animated cursor of " + std::to_string(frameCount) + " frames");
  // Without a sequence each frame is shown once in file order, so the header's own step count is
  // ignored.
  if ((flags & kAniSequence) == 0) stepCount = frameCount;
  if (stepCount == 0 || stepCount > MaxCursorSteps)
    return Fail(why, "animated cursor of " + std::to_string(stepCount) + " steps");

  // Other chunks in the list are dropped so that icons[i] is frame i; icons beyond the frame count
  // are left unread.
  icons.erase(std::remove_if(icons.begin(), icons.end(), [](const Chunk& c) { return std::string(c.tag) != "icon"; }),
              icons.end());
  if (icons.size() < frameCount)
    return Fail(why, "animated cursor with " + std::to_string(icons.size()) + " of " + std::to_string(frameCount) +
                         " frames");
  out.frames.resize(frameCount);
  for (std::uint32_t i = 0; i < frameCount; ++i) {
    if (!ReadIconDirectory(icons[i].data, icons[i].size, out.frames[i], why)) {
      why = "frame " + std::to_string(i) + ": " + why;
      return false;
    }
  }
  if ((flags & kAniSequence) != 0) {
    if (sequence == nullptr) return Fail(why, "animated cursor without \"seq \"");
    if (!ReadWords(*sequence, stepCount, out.sequence, why)) return false;
    // Checked here so that a step can later index `frames` without a check of its own.
    for (std::uint32_t frame : out.sequence) {
      if (frame >= frameCount) return Fail(why, "sequence step names frame " + std::to_string(frame));
    }
  } else {
    out.sequence.resize(stepCount);
    for (std::uint32_t i = 0; i < stepCount; ++i) out.sequence[i] = i;
  }
  if (rate != nullptr) {
    if (!ReadWords(*rate, stepCount, out.rates, why)) return false;
  } else {
    // Without a "rate" list the header's single rate holds for all steps.
    out.rates.assign(stepCount, displayRate);
  }
  return true;
}

}  // namespace

bool ReadCursorFile(const std::uint8_t* data, std::size_t size, CursorAnimation& out, std::string& why) {
  out = CursorAnimation();
  bool read = false;
  if (data == nullptr || size == 0) {
    read = Fail(why, "empty cursor file");
  } else if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0) {
    read = std::memcmp(data + 8, "ACON", 4) == 0 ? ReadAni(data, size, out, why) : Fail(why, "not an animated cursor");
  } else {
    // Data that starts with "RIFF" but is shorter than 12 bytes also lands here and is refused, as
    // its first two bytes are not zero.
    out.frames.resize(1);
    read = ReadIconDirectory(data, size, out.frames[0], why);
    out.sequence = {0};
    // A rate of 0 makes the total 0 in CursorStepAt, which then stays at step 0.
    out.rates = {0};
  }
  // A reader may have filled some frames before it failed; the caller gets an empty cursor instead
  // of a partial one.
  if (!read) out = CursorAnimation();
  return read;
}

std::size_t CursorStepAt(const CursorAnimation& cursor, double seconds) {
  std::uint64_t total = 0;
  for (std::uint32_t rate : cursor.rates) total += rate;
  // Written as a negated comparison so that NaN also gives step 0, as do zero and negative times.
  if (total == 0 || !(seconds > 0.0)) return 0;
  // Rates 10, 0 and 20 total 30. At 0.75 seconds 45 sixtieths have passed, which leaves 15: the
  // running end is 10, 10, then 30, so step 2 shows. The step of rate 0 doesn't move the end, so
  // it can't be the first to lie beyond the time.
  const double jiffies = std::fmod(seconds * 60.0, static_cast<double>(total));
  std::uint64_t end = 0;
  for (std::size_t step = 0; step < cursor.rates.size(); ++step) {
    end += cursor.rates[step];
    if (jiffies < static_cast<double>(end)) return step;
  }
  return 0;
}

// Expects sides from 1 to MaxCursorSide and width times height texels in `argb`. An image of 32 x
// 32 takes 40 + 4096 + 128 = 4264 bytes after the 22 of the directory.
std::vector<std::uint8_t> WriteCurFile(const CursorImage& image) {
  const std::size_t w = static_cast<std::size_t>(image.width);
  const std::size_t h = static_cast<std::size_t>(image.height);
  const std::size_t maskPitch = ((w + 31) / 32) * 4;
  const std::uint32_t imageBytes = static_cast<std::uint32_t>(kBitmapHeader + w * h * 4 + maskPitch * h);
  std::vector<std::uint8_t> out;
  Put16(out, 0);
  Put16(out, 2);
  Put16(out, 1);
  out.push_back(static_cast<std::uint8_t>(w));  // 256 wraps to 0, as the format has it
  out.push_back(static_cast<std::uint8_t>(h));
  out.push_back(0);
  out.push_back(0);
  Put16(out, static_cast<std::uint32_t>(image.hotX));
  Put16(out, static_cast<std::uint32_t>(image.hotY));
  Put32(out, imageBytes);
  Put32(out, static_cast<std::uint32_t>(kDirectoryHeader + kDirectoryEntry));
  Put32(out, static_cast<std::uint32_t>(kBitmapHeader));
  Put32(out, static_cast<std::uint32_t>(w));
  // The height counts the colour rows and the mask rows, which ReadBitmapImage halves again.
  Put32(out, static_cast<std::uint32_t>(2 * h));
  Put16(out, 1);
  Put16(out, 32);
  // The rest of the 40-byte header; the first of these words is the compression, which the reader
  // requires to be 0.
  for (int i = 0; i < 6; ++i) Put32(out, 0);
  for (std::size_t y = h; y-- > 0;) {
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint32_t t = image.argb[y * w + x];
      out.push_back(static_cast<std::uint8_t>(t));
      out.push_back(static_cast<std::uint8_t>(t >> 8));
      out.push_back(static_cast<std::uint8_t>(t >> 16));
      out.push_back(static_cast<std::uint8_t>(t >> 24));
    }
  }
  for (std::size_t y = h; y-- > 0;) {
    std::vector<std::uint8_t> row(maskPitch, 0);
    for (std::size_t x = 0; x < w; ++x) {
      // Marks fully transparent texels. This matters for an image with no alpha anywhere: the
      // reader falls back on the mask, and without these bits it would come back opaque.
      if ((image.argb[y * w + x] >> 24) == 0) row[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// For ReadAni to take the file back, `rates` needs at least as many entries as `sequence`, and the
// counts must be within the limits of the header. A cursor without frames still gives a file, but
// one the reader refuses.
std::vector<std::uint8_t> WriteAniFile(const CursorAnimation& cursor) {
  std::vector<std::uint8_t> out;
  PutTag(out, "RIFF");
  // A placeholder, filled in at the end when the length is known.
  Put32(out, 0);
  PutTag(out, "ACON");
  PutTag(out, "anih");
  Put32(out, static_cast<std::uint32_t>(kAniHeader));
  const std::uint32_t frames = static_cast<std::uint32_t>(cursor.frames.size());
  const std::uint32_t steps = static_cast<std::uint32_t>(cursor.sequence.size());
  const int side = cursor.frames.empty() ? 0 : cursor.frames[0].width;
  // Nine words, in the order ReadAni expects: the rate is at byte 28 and the flags at byte 32. The
  // sequence flag is always set because a "seq " list is always written.
  const std::uint32_t header[] = {static_cast<std::uint32_t>(kAniHeader), frames, steps, static_cast<std::uint32_t>(side),
                              static_cast<std::uint32_t>(side), 32u, 1u, cursor.rates.empty() ? 0u : cursor.rates[0],
                              kAniIconFrames | kAniSequence};
  for (std::uint32_t value : header) Put32(out, value);
  PutTag(out, "rate");
  Put32(out, 4 * static_cast<std::uint32_t>(cursor.rates.size()));
  for (std::uint32_t rate : cursor.rates) Put32(out, rate);
  PutTag(out, "seq ");
  Put32(out, 4 * steps);
  for (std::uint32_t frame : cursor.sequence) Put32(out, frame);
  PutTag(out, "LIST");
  const std::size_t listSize = out.size();
  Put32(out, 0);
  PutTag(out, "fram");
  for (const CursorImage& frame : cursor.frames) {
    const std::vector<std::uint8_t> icon = WriteCurFile(frame);
    PutTag(out, "icon");
    Put32(out, static_cast<std::uint32_t>(icon.size()));
    out.insert(out.end(), icon.begin(), icon.end());
    if (icon.size() % 2 != 0) out.push_back(0);
  }
  // A size leaves out its tag and its own four bytes but includes the form tag: the list counts
  // from "fram", the file from "ACON".
  Patch32(out, listSize, static_cast<std::uint32_t>(out.size() - listSize - 4));
  Patch32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
  return out;
}

}  // namespace platform
