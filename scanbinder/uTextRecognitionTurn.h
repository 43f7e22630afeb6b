#pragma once
// How the copy of a page that recognition reads lies over the page as it is stored: the
// stored image turned by quarter turns clockwise (so that its text stands upright), then
// straightened by a small angle about its centre; the stored image itself may have been
// read at a reduced size. Points found on the copy are mapped back onto the stored image,
// so that the words lie over the unchanged image where they are printed.

#include <cmath>

struct TPageTurn {
  double Width = 0, Height = 0;  // the stored image as read, in pixels
  int Quarters = 0;              // 0 to 3 quarter turns clockwise
  double Angle = 0;              // then turned by this many radians clockwise about the centre
  // Pixels of the stored image per pixel read, across and down (1: read at full size).
  double ScaleX = 1, ScaleY = 1;

  // Size of the copy.
  double TurnedWidth() const { return Quarters % 2 ? Height : Width; }
  double TurnedHeight() const { return Quarters % 2 ? Width : Height; }

  // The point of the stored image that lies under the point (X, Y) of the copy.
  void Back(double X, double Y, double& OutX, double& OutY) const {
    // Undo the straightening: turn back about the centre.
    const double Cx = TurnedWidth() / 2, Cy = TurnedHeight() / 2;
    const double C = std::cos(Angle), S = std::sin(Angle);
    const double Dx = X - Cx, Dy = Y - Cy;
    const double Ux = Cx + Dx * C + Dy * S, Uy = Cy - Dx * S + Dy * C;
    // Undo the quarter turns (edges of pixels, not their centres).
    switch (Quarters) {
      case 1: OutX = Uy, OutY = Height - Ux; break;
      case 2: OutX = Width - Ux, OutY = Height - Uy; break;
      case 3: OutX = Width - Uy, OutY = Ux; break;
      default: OutX = Ux, OutY = Uy; break;
    }
    OutX *= ScaleX;
    OutY *= ScaleY;
  }
};
