#pragma once
// Boxes laid out by position (the message box, the about box) keep their
// designed geometry with an ordinary desktop font and grow in proportion
// with a larger one, so their texts keep their room.

#include <QFontMetrics>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace quillock {

// The line height the positions were designed for.
inline constexpr int kDesignedLineHeight = 17;

class FontGrowth {
 public:
  explicit FontGrowth(const QWidget& widget)
      : factor_(std::max(1.0, double(widget.fontMetrics().height()) / kDesignedLineHeight)) {}
  int operator()(int designed) const { return int(std::lround(designed * factor_)); }
  QPoint operator()(QPoint designed) const { return {(*this)(designed.x()), (*this)(designed.y())}; }
  QSize operator()(QSize designed) const {
    return {(*this)(designed.width()), (*this)(designed.height())};
  }
  QRect operator()(const QRect& designed) const {
    return {(*this)(designed.topLeft()), (*this)(designed.size())};
  }

 private:
  double factor_;
};

}  // namespace quillock
