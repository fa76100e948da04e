#include "desktop/main/about_dialog.h"

#include <algorithm>

#include <QEnterEvent>
#include <QKeyEvent>
#include <QFrame>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

#include "desktop/main/help_links.h"
#include "desktop/common/font_growth.h"

namespace quillock {

AboutDialog* frmAbout = nullptr;

namespace {

constexpr int kPictureWidth = 147;
const QSize kClientSize(344, 212);

// The picture at the left: the highlight colour of the palette in a soft
// gradient with a padlock drawn over it, so it fits light and dark themes.
QPixmap AboutPicture(const QPalette& palette, QSize size, qreal ratio) {
  QPixmap pixmap(size * ratio);
  pixmap.setDevicePixelRatio(ratio);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor base = palette.color(QPalette::Highlight);
  QLinearGradient gradient(0, 0, 0, size.height());
  gradient.setColorAt(0, base.lighter(115));
  gradient.setColorAt(1, base.darker(170));
  painter.fillRect(QRect(QPoint(0, 0), size), gradient);

  const QColor ink = palette.color(QPalette::HighlightedText);
  const QPointF centre(size.width() / 2.0, size.height() / 2.0);
  const QRectF body(centre.x() - 30, centre.y() - 8, 60, 46);
  QPen shackle(ink, 9, Qt::SolidLine, Qt::FlatCap);
  painter.setPen(shackle);
  painter.setBrush(Qt::NoBrush);
  painter.drawArc(QRectF(centre.x() - 20, centre.y() - 40, 40, 56), 0, 180 * 16);
  painter.drawLine(QPointF(centre.x() - 20, centre.y() - 12), QPointF(centre.x() - 20, body.top()));
  painter.drawLine(QPointF(centre.x() + 20, centre.y() - 12), QPointF(centre.x() + 20, body.top()));
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  painter.drawRoundedRect(body, 6, 6);
  painter.setBrush(base.darker(170));
  painter.drawEllipse(QPointF(centre.x(), body.top() + 18), 6, 6);
  painter.drawRect(QRectF(centre.x() - 2.5, body.top() + 20, 5, 14));
  return pixmap;
}

QLabel* Placed(QLabel* label, const char* name, QWidget* parent, QPoint at) {
  label->setObjectName(QLatin1String(name));
  label->setParent(parent);
  label->move(at);
  label->adjustSize();
  return label;
}

}  // namespace

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setCursor(Qt::PointingHandCursor);
  setTextFormat(Qt::PlainText);
  setFocusPolicy(Qt::StrongFocus);
  ApplyColour();
}

void TLinkLabel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
      event->key() == Qt::Key_Space) {
    emit clicked();
    return;
  }
  QLabel::keyPressEvent(event);
}

void TLinkLabel::focusInEvent(QFocusEvent* event) {
  Underline(true);
  QLabel::focusInEvent(event);
}

void TLinkLabel::focusOutEvent(QFocusEvent* event) {
  Underline(false);
  QLabel::focusOutEvent(event);
}

void TLinkLabel::Underline(bool on) {
  QFont underlined = font();
  underlined.setUnderline(on);
  setFont(underlined);
}

void TLinkLabel::SetHot(bool hot) {
  hot_ = hot;
  ApplyColour();
}

void TLinkLabel::ApplyColour() {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, hot_ ? QColor(Qt::red) : p.color(QPalette::Link));
  setPalette(p);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QLabel::mouseReleaseEvent(event);
}

void TLinkLabel::enterEvent(QEnterEvent* event) {
  emit mouseEntered();
  QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event) {
  emit mouseLeft();
  QLabel::leaveEvent(event);
}

void TLinkLabel::changeEvent(QEvent* event) {
  // A new theme brings a new link colour.
  if (event->type() == QEvent::ApplicationPaletteChange) {
    setPalette(QPalette());
    ApplyColour();
  }
  QLabel::changeEvent(event);
}

AboutDialog::AboutDialog(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("      About"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  const FontGrowth grow(*this);
  const QSize client = grow(kClientSize);
  const int pictureWidth = grow(kPictureWidth);
  Image1 = Placed(new QLabel, "Image1", this, QPoint(0, 0));
  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::VLine);
  Bevel1->setFrameShadow(QFrame::Sunken);

  Label1 = Placed(new QLabel(QStringLiteral("Quillock")), "Label1", this, grow(QPoint(172, 25)));
  QFont title(QStringLiteral("Arial"));
  title.setPixelSize(grow(19));
  title.setBold(true);
  Label1->setFont(title);
  Label1->adjustSize();
  Label8 = Placed(new QLabel(QStringLiteral("®")), "Label8", this, QPoint(Label1->geometry().right() + 2, grow(25)));

  Label4 = Placed(new QLabel(QStringLiteral("Web site:")), "Label4", this, grow(QPoint(165, 128)));
  Label6 = Placed(new QLabel(QStringLiteral("E-mail:")), "Label6", this, grow(QPoint(165, 148)));
  const int linkLeft = std::max(Label4->geometry().right(), Label6->geometry().right()) + 6;
  Label5 = new TLinkLabel(WebSiteName());
  Placed(Label5, "Label5", this, QPoint(linkLeft, grow(128)));
  Label7 = new TLinkLabel(ContactAddress());
  Placed(Label7, "Label7", this, QPoint(linkLeft, grow(148)));

  // The box widens when the desktop's font or the address needs more room.
  const int widest = std::max({Label8->geometry().right(), Label5->geometry().right(), Label7->geometry().right()});
  const int width = std::max(client.width(), widest + 12);
  const int columnLeft = pictureWidth + 13;
  const int columnWidth = width - columnLeft - 8;

  Label2 = Placed(new QLabel(QStringLiteral("Version 2.1")), "Label2", this, QPoint(columnLeft, grow(55)));
  Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label2->setFixedWidth(columnWidth);

  Label3 = Placed(new QLabel(QStringLiteral("Copyright (C) the Quillock authors.\nAll rights reserved.")),
                  "Label3", this, QPoint(columnLeft, grow(90)));
  Label3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label3->setWordWrap(true);
  Label3->setGeometry(columnLeft, grow(90), columnWidth,
                      std::max(2 * fontMetrics().lineSpacing() + 4, Label3->heightForWidth(columnWidth)));

  btnOk = new QPushButton(QStringLiteral("OK"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);

  // Rows below the copyright move down when a font's lines are taller than
  // the design allowed for, and the box grows with them.
  const int linksTop = std::max(grow(128), Label3->geometry().bottom() + 1 + grow(4));
  const int rowStep = std::max(grow(20), std::max(Label4->height(), Label5->height()) + 2);
  Label4->move(Label4->x(), linksTop);
  Label5->move(Label5->x(), linksTop);
  Label6->move(Label6->x(), linksTop + rowStep);
  Label7->move(Label7->x(), linksTop + rowStep);
  const int lastRowBottom = std::max(Label6->geometry().bottom(), Label7->geometry().bottom()) + 1;
  const int buttonTop = std::max(grow(175), lastRowBottom + grow(8));
  btnOk->setGeometry(columnLeft + (columnWidth - grow(88)) / 2, buttonTop, grow(88), grow(26));
  const int height = std::max(client.height(), buttonTop + grow(26) + grow(11));
  setFixedSize(width, height);

  Image1->setFixedSize(pictureWidth, height);
  Image1->setPixmap(AboutPicture(palette(), Image1->size(), devicePixelRatioF()));
  Bevel1->setGeometry(pictureWidth + 4, 8, 2, height - 16);

  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(Label5, &TLinkLabel::clicked, this, &AboutDialog::Label5Click);
  connect(Label7, &TLinkLabel::clicked, this, &AboutDialog::Label7Click);
  connect(Label5, &TLinkLabel::mouseEntered, this, &AboutDialog::Label5MouseEnter);
  connect(Label5, &TLinkLabel::mouseLeft, this, &AboutDialog::Label5MouseLeave);
}

AboutDialog::~AboutDialog() {
  if (frmAbout == this) frmAbout = nullptr;
}

void AboutDialog::showEvent(QShowEvent* event) {
  // Without a version in the build the designed "Version 2.1" stays.
  const QString version = FileVersionText();
  if (!version.isEmpty()) Label2->setText(QStringLiteral("Version ") + version);
  QDialog::showEvent(event);
}

void AboutDialog::Label5Click() { OpenWebSite(); }
void AboutDialog::Label7Click() { OpenContactMail(); }
void AboutDialog::Label5MouseEnter() { Label5->SetHot(true); }
void AboutDialog::Label5MouseLeave() { Label5->SetHot(false); }

void ShowAbout(QWidget* owner) {
  if (frmAbout == nullptr) frmAbout = new AboutDialog(owner);
  frmAbout->exec();
  delete frmAbout;
  frmAbout = nullptr;
}

}  // namespace quillock
