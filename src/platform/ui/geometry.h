#pragma once

namespace ui {

// A place in dialog units, as a template gives it (x, y, width, height).
struct Place {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// A rectangle in pixels with exclusive right and bottom edges, in the coordinates of the window
// that holds it (a control's in its dialog's client area, a child dialog's in its host's).
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  // Each edge moved inwards by the given amounts (negative amounts move it outwards).
  Rect Deflated(int l, int t, int r, int b) const {
    return {left + l, top + t, right - r, bottom - b};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The dialog font's base units: the average width of the letters a..z A..Z and the font height.
struct BaseUnits {
  int x = 6;
  int y = 13;
};

// a * b / c rounded half away from zero, as the dialog manager scales its units.
int MulDivRound(int a, int b, int c);

// Dialog units to pixels: x and width scale by base.x / 4, y and height by base.y / 8.
Rect ToPixels(const Place& place, const BaseUnits& base);

}  // namespace ui
