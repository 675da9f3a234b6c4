#include "win32/dialog_font.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "win32/wide_text.h"

namespace kv::win32 {
namespace {

// The dialog manager's average character width is that of these letters.
constexpr std::wstring_view kAlphabet = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kHorizontalUnitsPerChar = 4;
// Room a button's frame and focus rectangle take beside its text, at 96 DPI.
constexpr int kButtonTextMargin = 6;
constexpr int kDefaultDpi = 96;
// How far the layout may grow; beyond it the texts are left as they fall.
constexpr int kLargestLayoutGrowthPoints = 6;
// Where the system names no message font.
constexpr std::wstring_view kShellDialogFace = L"MS Shell Dlg";

struct TextToFit {
  std::wstring text;
  int widthUnits;
  bool button;
};

bool isButton(res::ControlKind kind) {
  return kind == res::ControlKind::PushButton || kind == res::ControlKind::DefaultPushButton ||
         kind == res::ControlKind::CancelButton;
}

std::vector<TextToFit> textsToFit(std::span<const res::ControlTemplate> controls,
                                  std::span<const res::ShownText> shownLater) {
  std::vector<TextToFit> texts;
  for (const res::ControlTemplate& control : controls) {
    const bool labelled = isButton(control.kind) || control.kind == res::ControlKind::StaticText ||
                          control.kind == res::ControlKind::SunkenStaticText;
    if (labelled && !control.text.empty())
      texts.push_back({widen(control.text), control.rect.width, isButton(control.kind)});
  }
  for (const res::ShownText& shown : shownLater) {
    const auto control = std::find_if(controls.begin(), controls.end(),
                                      [&](const auto& entry) { return entry.id == shown.id; });
    if (control != controls.end())
      texts.push_back({widen(shown.text), control->rect.width, isButton(control->kind)});
  }
  return texts;
}

std::wstring messageFontFace() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) &&
      metrics.lfMessageFont.lfFaceName[0] != L'\0')
    return metrics.lfMessageFont.lfFaceName;
  return std::wstring(kShellDialogFace);
}

HFONT createFont(const std::wstring& face, int points, int dpi) {
  LOGFONTW font{};
  font.lfHeight = -MulDiv(points, dpi, 72);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  face.copy(font.lfFaceName, LF_FACESIZE - 1);
  return CreateFontIndirectW(&font);
}

// A screen context with a font of its own selected, for measuring.
class MeasuringContext {
 public:
  MeasuringContext() : dc_(GetDC(nullptr)) {}
  ~MeasuringContext() {
    if (font_) {
      SelectObject(dc_, previous_);
      DeleteObject(font_);
    }
    ReleaseDC(nullptr, dc_);
  }
  MeasuringContext(const MeasuringContext&) = delete;
  MeasuringContext& operator=(const MeasuringContext&) = delete;

  int dpi() const { return GetDeviceCaps(dc_, LOGPIXELSY); }

  void use(const std::wstring& face, int points) {
    const HFONT font = createFont(face, points, dpi());
    const HGDIOBJ previous = SelectObject(dc_, font);
    if (font_) {
      DeleteObject(font_);
    } else {
      previous_ = previous;
    }
    font_ = font;
  }

  int width(std::wstring_view text) const {
    SIZE size{};
    GetTextExtentPoint32W(dc_, text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
  }

  // The width of one horizontal character unit, as the dialog manager takes it.
  int averageCharWidth() const {
    const int letters = static_cast<int>(kAlphabet.size());
    return (width(kAlphabet) / (letters / 2) + 1) / 2;
  }

 private:
  HDC dc_;
  HFONT font_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

// The smallest layout size, from the text size up, at which every text in
// the text size fits its control.
int layoutPointsFitting(const std::wstring& face, int textPoints,
                        const std::vector<TextToFit>& texts) {
  MeasuringContext context;
  context.use(face, textPoints);
  std::vector<int> needed;  // pixels, text and margin
  const int margin = MulDiv(kButtonTextMargin, context.dpi(), kDefaultDpi);
  for (const TextToFit& text : texts)
    needed.push_back(context.width(text.text) + (text.button ? margin : 0));

  const int largest = textPoints + kLargestLayoutGrowthPoints;
  for (int points = textPoints; points < largest; ++points) {
    context.use(face, points);
    const int unitWidth = context.averageCharWidth();
    bool fits = true;
    for (std::size_t i = 0; i < texts.size() && fits; ++i)
      fits = needed[i] <= MulDiv(texts[i].widthUnits, unitWidth, kHorizontalUnitsPerChar);
    if (fits) return points;
  }
  return largest;
}

int CALLBACK noteFaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one is enough
}

}  // namespace

bool fontFaceInstalled(const std::wstring& face) {
  if (face.empty() || face.size() >= LF_FACESIZE) return false;
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  const HDC dc = GetDC(nullptr);
  EnumFontFamiliesExW(dc, &wanted, noteFaceFound, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

DialogFont DialogFont::choose(const res::DialogTemplate& dialog,
                              std::span<const res::ControlTemplate> controls,
                              std::span<const res::ShownText> shownLater) {
  std::wstring face = widen(dialog.fontFace);
  if (fontFaceInstalled(face)) return {std::move(face), dialog.fontPoints, dialog.fontPoints};
  face = messageFontFace();
  const int layoutPoints =
      layoutPointsFitting(face, dialog.fontPoints, textsToFit(controls, shownLater));
  return {std::move(face), dialog.fontPoints, layoutPoints};
}

DialogFont::DialogFont(std::wstring face, int textPoints, int layoutPoints)
    : face_(std::move(face)), textPoints_(textPoints), layoutPoints_(layoutPoints) {}

DialogFont::~DialogFont() {
  if (textFont_) DeleteObject(textFont_);
}

DialogFont::DialogFont(DialogFont&& other) noexcept
    : face_(std::move(other.face_)),
      textPoints_(other.textPoints_),
      layoutPoints_(other.layoutPoints_),
      textFont_(std::exchange(other.textFont_, nullptr)) {}

DialogFont& DialogFont::operator=(DialogFont&& other) noexcept {
  if (this != &other) {
    if (textFont_) DeleteObject(textFont_);
    face_ = std::move(other.face_);
    textPoints_ = other.textPoints_;
    layoutPoints_ = other.layoutPoints_;
    textFont_ = std::exchange(other.textFont_, nullptr);
  }
  return *this;
}

void DialogFont::applyTo(HWND dialog) {
  if (textPoints_ == layoutPoints_) return;
  if (!textFont_) {
    const HDC dc = GetDC(dialog);
    textFont_ = createFont(face_, textPoints_, GetDeviceCaps(dc, LOGPIXELSY));
    ReleaseDC(dialog, dc);
  }
  if (!textFont_) return;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(textFont_), FALSE);
}

}  // namespace kv::win32
