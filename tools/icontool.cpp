// icontool: turns a text picture into a Windows .ico file holding one 32x32, 32-bpp image, or
// into the side picture of the setup's welcome and finish pages.
//
// Usage: icontool PICTURE.txt OUTPUT.ico
//        icontool --setup-picture PICTURE.txt OUTPUT.bmp
// The setup picture is a 164x314, 24-bpp bitmap: the picture drawn four times its size, pixel for
// pixel, over a light gradient, as the setup's pages want it (they have no alpha).
//
// The picture is plain text, read line by line:
//   # a comment            lines whose first non-blank character is '#', and blank lines, are
//   skipped [palette]              then one colour per line:  C = #RRGGBB  or  C = #RRGGBBAA  (AA:
//   alpha, FF opaque) [pixels]               then exactly 32 rows of exactly 32 characters, top row
//   first
// '.' is always fully transparent. A palette character is any printable ASCII character except
// '.', '#', '[', '=' and blanks, so that a row can never be mistaken for a comment or a section.
// Every fault is reported as FILE:LINE:COLUMN: MESSAGE (columns count bytes from 1); nothing is
// written unless the whole picture is valid. The output depends on the picture alone.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t side = 32;

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

class Diagnostics {
 public:
  explicit Diagnostics(std::string file) : file_(std::move(file)) {}

  void error(std::size_t line, std::size_t column, const std::string& message)
  {
    std::cerr << file_ << ':' << line << ':' << column << ": " << message << '\n';
    failed_ = true;
  }
  bool failed() const { return failed_; }

 private:
  std::string file_;
  bool failed_ = false;
};

std::string quoted(char c)
{
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7f)
    return std::string{'\'', c, '\''};
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "'\\x%02X'", static_cast<unsigned>(u));
  return buffer;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::optional<std::uint8_t> hex_digit(char c)
{
  if (c >= '0' && c <= '9')
    return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f')
    return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F')
    return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

class PictureParser {
 public:
  explicit PictureParser(Diagnostics& diagnostics) : diag_(diagnostics) {}

  void line(std::size_t number, std::string_view text)
  {
    if (!text.empty() && text.back() == '\r')
      text.remove_suffix(1);  // files edited on Windows
    std::size_t first = 0;
    while (first < text.size() && is_blank(text[first]))
      ++first;
    if (first == text.size() || text[first] == '#')
      return;
    if (text[first] == '[') {
      section(number, text, first);
      return;
    }
    switch (section_) {
      case Section::none:
        diag_.error(number, first + 1, "expected [palette] before the first colour");
        break;
      case Section::palette: colour(number, text, first); break;
      case Section::pixels: row(number, text); break;
    }
  }

  void finish(std::size_t line, std::size_t column)
  {
    if (section_ != Section::pixels)
      diag_.error(line, column, "missing [pixels] section");
    else if (rows_ < side)
      diag_.error(line, column, "expected 32 pixel rows, found " + std::to_string(rows_));
  }

  const std::array<Rgba, side * side>& pixels() const { return pixels_; }

 private:
  enum class Section { none, palette, pixels };

  void section(std::size_t number, std::string_view text, std::size_t first)
  {
    std::size_t end = text.size();
    while (end > first && is_blank(text[end - 1]))
      --end;
    const std::string_view name = text.substr(first, end - first);
    if (name == "[palette]" && section_ == Section::none) {
      section_ = Section::palette;
    } else if (name == "[pixels]" && section_ == Section::palette) {
      section_ = Section::pixels;
    } else if (name == "[palette]" || name == "[pixels]") {
      diag_.error(number, first + 1, "sections must be [palette] then [pixels], each once");
    } else {
      diag_.error(number, first + 1, "unknown section '" + std::string(name) + "'");
    }
  }

  // C = #RRGGBB[AA]
  void colour(std::size_t number, std::string_view text, std::size_t at)
  {
    const char key = text[at];
    const auto code = static_cast<unsigned char>(key);
    if (key == '.') {
      diag_.error(number, at + 1, "'.' is always transparent and cannot be redefined");
      return;
    }
    if (code <= 0x20 || code >= 0x7f || key == '#' || key == '[' || key == '=') {
      diag_.error(number, at + 1, quoted(key) + " cannot be a palette character");
      return;
    }
    if (defined_on_[code] != 0) {
      diag_.error(number, at + 1,
                  quoted(key) + " is already defined on line " + std::to_string(defined_on_[code]));
      return;
    }
    // Defined even when its colour is bad, so that rows using it do not bury that one fault.
    defined_on_[code] = number;
    palette_[code] = value(number, text, at + 1).value_or(Rgba{});
  }

  std::optional<Rgba> value(std::size_t number, std::string_view text, std::size_t i)
  {
    while (i < text.size() && is_blank(text[i]))
      ++i;
    if (i == text.size() || text[i] != '=') {
      diag_.error(number, i + 1, "expected '=' after the palette character");
      return std::nullopt;
    }
    ++i;
    while (i < text.size() && is_blank(text[i]))
      ++i;
    if (i == text.size() || text[i] != '#') {
      diag_.error(number, i + 1, "expected a colour #RRGGBB or #RRGGBBAA");
      return std::nullopt;
    }
    const std::size_t hash = i++;
    std::vector<std::uint8_t> digits;
    for (; i < text.size() && !is_blank(text[i]); ++i) {
      const auto digit = hex_digit(text[i]);
      if (!digit) {
        diag_.error(number, i + 1, "bad colour: " + quoted(text[i]) + " is not a hex digit");
        return std::nullopt;
      }
      digits.push_back(*digit);
    }
    if (digits.size() != 6 && digits.size() != 8) {
      diag_.error(number, hash + 1,
                  "bad colour: expected 6 or 8 hex digits after '#', found " +
                      std::to_string(digits.size()));
      return std::nullopt;
    }
    while (i < text.size() && is_blank(text[i]))
      ++i;
    if (i != text.size()) {
      diag_.error(number, i + 1, "unexpected text after the colour");
      return std::nullopt;
    }
    auto byte = [&](std::size_t k) {
      return static_cast<std::uint8_t>(digits[k] * 16 + digits[k + 1]);
    };
    return Rgba{byte(0), byte(2), byte(4), digits.size() == 8 ? byte(6) : std::uint8_t{0xFF}};
  }

  void row(std::size_t number, std::string_view text)
  {
    if (rows_ == side) {
      if (!reported_extra_rows_)
        diag_.error(number, 1, "more than 32 pixel rows");
      reported_extra_rows_ = true;
      return;
    }
    const std::size_t y = rows_++;
    for (std::size_t x = 0; x < text.size() && x < side; ++x) {
      const char c = text[x];
      if (c == '.')
        continue;  // pixels start out transparent
      const auto code = static_cast<unsigned char>(c);
      if (code >= palette_.size() || !palette_[code]) {
        diag_.error(number, x + 1, "unknown character " + quoted(c) + " (not in [palette])");
        break;  // one per row is enough to find the mistake
      }
      pixels_[y * side + x] = *palette_[code];
    }
    if (text.size() != side)
      diag_.error(number, std::min(text.size(), side) + 1,
                  "row is " + std::to_string(text.size()) + " characters wide; expected 32");
  }

  Diagnostics& diag_;
  Section section_ = Section::none;
  std::array<std::optional<Rgba>, 128> palette_{};
  std::array<std::size_t, 128> defined_on_{};
  std::array<Rgba, side * side> pixels_{};
  std::size_t rows_ = 0;
  bool reported_extra_rows_ = false;
};

void put16(std::vector<std::uint8_t>& out, unsigned value)
{
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

// ICONDIR + one ICONDIRENTRY, then the image as a DIB: BITMAPINFOHEADER (height doubled to cover
// the mask), BGRA rows bottom-up, then the 1-bpp AND mask, also bottom-up, rows padded to 32 bits.
std::vector<std::uint8_t> encode_ico(const std::array<Rgba, side * side>& pixels)
{
  constexpr std::uint32_t header_size = 40;
  constexpr std::uint32_t colour_size = side * side * 4;
  constexpr std::uint32_t mask_row = ((side + 31) / 32) * 4;
  constexpr std::uint32_t mask_size = mask_row * side;
  constexpr std::uint32_t image_offset = 6 + 16;

  std::vector<std::uint8_t> out;
  put16(out, 0);                                   // reserved
  put16(out, 1);                                   // type: icon
  put16(out, 1);                                   // image count
  out.push_back(static_cast<std::uint8_t>(side));  // width
  out.push_back(static_cast<std::uint8_t>(side));  // height
  out.push_back(0);                                // palette size: none
  out.push_back(0);                                // reserved
  put16(out, 1);                                   // planes
  put16(out, 32);                                  // bits per pixel
  put32(out, header_size + colour_size + mask_size);
  put32(out, image_offset);

  put32(out, header_size);
  put32(out, side);
  put32(out, side * 2);
  put16(out, 1);   // planes
  put16(out, 32);  // bits per pixel
  put32(out, 0);   // BI_RGB
  put32(out, colour_size + mask_size);
  for (int i = 0; i < 4; ++i)
    put32(out, 0);  // resolution and palette counts

  for (std::size_t y = side; y-- > 0;)
    for (std::size_t x = 0; x < side; ++x) {
      // cppcheck-suppress containerOutOfBounds ; it takes the array's size side * side for side
      const Rgba& p = pixels[y * side + x];
      out.insert(out.end(), {p.b, p.g, p.r, p.a});
    }
  for (std::size_t y = side; y-- > 0;) {
    std::array<std::uint8_t, mask_row> bits{};
    for (std::size_t x = 0; x < side; ++x)
      // cppcheck-suppress containerOutOfBounds ; as above
      if (pixels[y * side + x].a == 0)
        bits[x / 8] = static_cast<std::uint8_t>(bits[x / 8] | (0x80u >> (x % 8)));
    out.insert(out.end(), bits.begin(), bits.end());
  }
  return out;
}

// 164x314 as the setup's pages lay their side picture out; the bitmap has no times or names in it.
std::vector<std::uint8_t> encode_setup_picture(const std::array<Rgba, side * side>& pixels)
{
  constexpr std::uint32_t width = 164, height = 314, scale = 4;
  constexpr std::uint32_t left = (width - side * scale) / 2, top = 48;
  constexpr std::uint32_t row = (width * 3 + 3) / 4 * 4;
  constexpr std::uint32_t image_size = row * height;
  constexpr std::uint32_t offset = 14 + 40;

  std::vector<std::uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  put32(out, offset + image_size);
  put32(out, 0);  // reserved
  put32(out, offset);
  put32(out, 40);
  put32(out, width);
  put32(out, height);  // positive: rows bottom-up
  put16(out, 1);       // planes
  put16(out, 24);      // bits per pixel
  put32(out, 0);       // BI_RGB
  put32(out, image_size);
  put32(out, 2835);  // 72 dpi, both ways
  put32(out, 2835);
  put32(out, 0);  // palette: none
  put32(out, 0);

  // From a pale gold at the top to white at the bottom, in whole numbers only, so that every
  // compiler gives the same bytes.
  const auto background = [&](std::uint32_t y) {
    const auto mix = [&](unsigned from, unsigned to) {
      return static_cast<std::uint8_t>((from * (height - 1 - y) + to * y) / (height - 1));
    };
    return Rgba{mix(0xFF, 0xFF), mix(0xF0, 0xFF), mix(0xC0, 0xFF), 0xFF};
  };
  for (std::uint32_t y = height; y-- > 0;) {
    const std::size_t start = out.size();
    for (std::uint32_t x = 0; x < width; ++x) {
      Rgba p = background(y);
      if (x >= left && x < left + side * scale && y >= top && y < top + side * scale) {
        // cppcheck-suppress containerOutOfBounds ; the bounds above keep both below side
        const Rgba& q = pixels[(y - top) / scale * side + (x - left) / scale];
        const auto over = [&](unsigned front, unsigned back) {
          return static_cast<std::uint8_t>((front * q.a + back * (255u - q.a) + 127u) / 255u);
        };
        p = Rgba{over(q.r, p.r), over(q.g, p.g), over(q.b, p.b), 0xFF};
      }
      out.insert(out.end(), {p.b, p.g, p.r});
    }
    out.resize(start + row, 0);
  }
  return out;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
  // Written beside the target and renamed, so an interrupted run leaves no half icon behind.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::cerr << "icontool: cannot write '" << temporary << "': " << std::strerror(errno) << '\n';
      std::remove(temporary.c_str());
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::cerr << "icontool: cannot rename '" << temporary << "' to '" << path
              << "': " << error.message() << '\n';
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv)
{
  const bool setup_picture = argc == 4 && std::string_view(argv[1]) == "--setup-picture";
  if (argc != 3 && !setup_picture) {
    std::cerr << "usage: icontool PICTURE.txt OUTPUT.ico\n"
                 "       icontool --setup-picture PICTURE.txt OUTPUT.bmp\n";
    return 2;
  }
  const std::string input = argv[setup_picture ? 2 : 1];
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::cerr << "icontool: cannot open '" << input << "': " << std::strerror(errno) << '\n';
    return 1;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    std::cerr << "icontool: cannot read '" << input << "'\n";
    return 1;
  }

  Diagnostics diagnostics(input);
  PictureParser parser(diagnostics);
  std::size_t number = 0, start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    parser.line(++number, std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
  // The end of the file: after the last newline, or just after the last character of an
  // unterminated line.
  const std::size_t last_line = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
  if (last_line == text.size())
    parser.finish(number + 1, 1);
  else
    parser.finish(number, text.size() - last_line + 1);
  if (diagnostics.failed())
    return 1;

  if (setup_picture)
    return write_file(argv[3], encode_setup_picture(parser.pixels())) ? 0 : 1;
  return write_file(argv[2], encode_ico(parser.pixels())) ? 0 : 1;
}
