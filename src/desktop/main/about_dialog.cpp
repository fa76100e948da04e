/*
 * Lays the about box out by hand instead of with a layout. Positions start from fixed design
 * measures passed through FontGrowth, and the constructor then corrects them from the measured
 * labels: first the width, then the rows from top to bottom, then the height. The picture is
 * painted last, since it fills the whole height. Later, showEvent() only replaces the version
 * text, and showAbout() runs the box modally.
 */
#include "desktop/main/about_dialog.h"

#include <algorithm>

#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>

#include "desktop/common/font_growth.h"
#include "desktop/common/link_label.h"
#include "desktop/main/help_links.h"

namespace quillock {

namespace {

// Design measures, before growth: the picture's width and the smallest inner size of the box.
constexpr int kPictureWidth = 147;
const QSize kClientSize(344, 212);

// The picture at the left: the highlight colour of the palette in a soft
// gradient with a padlock drawn over it, so it fits light and dark themes.
QPixmap aboutPicture(const QPalette& palette, QSize size, qreal ratio) {
  // The pixmap holds device pixels while the painter works in logical ones. A size of 147 x 212 at
  // a ratio of 2 gives 294 x 424 pixels, and the drawing below still counts to 147 and 212.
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
  // Angles count in sixteenths of a degree from three o'clock, so 180 * 16 draws the upper half.
  // The arc's box runs from 40 above the centre to 16 below it; its middle, 12 above, is where the
  // two straight arms start down to the body.
  painter.drawArc(QRectF(centre.x() - 20, centre.y() - 40, 40, 56), 0, 180 * 16);
  painter.drawLine(QPointF(centre.x() - 20, centre.y() - 12), QPointF(centre.x() - 20, body.top()));
  painter.drawLine(QPointF(centre.x() + 20, centre.y() - 12), QPointF(centre.x() + 20, body.top()));
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  painter.drawRoundedRect(body, 6, 6);
  painter.setBrush(base.darker(170));
  painter.drawEllipse(QPointF(centre.x(), body.top() + 18), 6, 6);
  // The slot starts 20 below the body's top, inside the circle that ends at 24, so the two join
  // into one keyhole.
  painter.drawRect(QRectF(centre.x() - 2.5, body.top() + 20, 5, 14));
  return pixmap;
}

// Returns the label with its own type, so that a LinkLabel can still be connected as one. The
// label is sized to its text here because the constructor goes on to measure its geometry.
template <class Label>
Label* placed(Label* label, const char* name, QWidget* parent, QPoint at) {
  label->setObjectName(QLatin1String(name));
  label->setParent(parent);
  label->move(at);
  label->adjustSize();
  return label;
}

}  // namespace

AboutDialog::AboutDialog(MessageBoxes& messages, QWidget* owner) : QDialog(owner), m_messages(messages) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("      About"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  const FontGrowth grow(*this);
  const QSize client = grow(kClientSize);
  const int pictureWidth = grow(kPictureWidth);
  auto* picture = placed(new QLabel, "Image1", this, QPoint(0, 0));
  auto* line = new QFrame(this);
  line->setObjectName(QStringLiteral("Bevel1"));
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);

  auto* product = placed(new QLabel(QStringLiteral("Quillock")), "Label1", this, grow(QPoint(172, 25)));
  QFont title(QStringLiteral("Arial"));
  title.setPixelSize(grow(19));
  title.setBold(true);
  product->setFont(title);
  // placed() measured the text in the default font; it is measured again in the title font, as the
  // next label starts from this one's right edge.
  product->adjustSize();
  auto* registered =
      placed(new QLabel(QStringLiteral("®")), "Label8", this, QPoint(product->geometry().right() + 2, grow(25)));

  auto* webSiteLabel = placed(new QLabel(QStringLiteral("Web site:")), "Label4", this, grow(QPoint(165, 128)));
  auto* mailLabel = placed(new QLabel(QStringLiteral("E-mail:")), "Label6", this, grow(QPoint(165, 148)));
  // Both links start at one left edge, past the wider of the two captions.
  const int linkLeft = std::max(webSiteLabel->geometry().right(), mailLabel->geometry().right()) + 6;
  auto* webSite = placed(new LinkLabel(webSiteName()), "Label5", this, QPoint(linkLeft, grow(128)));
  auto* mail = placed(new LinkLabel(contactAddress()), "Label7", this, QPoint(linkLeft, grow(148)));

  // The box widens when the desktop's font or the address needs more room.
  const int widest = std::max({registered->geometry().right(), webSite->geometry().right(), mail->geometry().right()});
  // With no growth the design width is 344; if the widest label ends at 340, the box becomes 352
  // wide.
  const int width = std::max(client.width(), widest + 12);
  const int columnLeft = pictureWidth + 13;
  // With no growth and the design width, the column starts at 160 and is 344 - 160 - 8 = 176 wide.
  const int columnWidth = width - columnLeft - 8;

  m_version = placed(new QLabel(QStringLiteral("Version 2.1")), "Label2", this, QPoint(columnLeft, grow(55)));
  m_version->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // The fixed width keeps the text that showEvent() sets later centred in the column.
  m_version->setFixedWidth(columnWidth);

  auto* notice = placed(new QLabel(QStringLiteral("Copyright (C) the Quillock authors.\nAll rights reserved.")),
                        "Label3", this, QPoint(columnLeft, grow(90)));
  notice->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  notice->setWordWrap(true);
  // Room for two lines at least, and for more when the notice wraps in a narrow column.
  notice->setGeometry(columnLeft, grow(90), columnWidth,
                      std::max(2 * fontMetrics().lineSpacing() + 4, notice->heightForWidth(columnWidth)));

  auto* okButton = new QPushButton(QStringLiteral("OK"), this);
  okButton->setObjectName(QStringLiteral("btnOk"));
  okButton->setDefault(true);

  // Rows below the copyright move down when a font's lines are taller than
  // the design allowed for, and the box grows with them.
  const int linksTop = std::max(grow(128), notice->geometry().bottom() + 1 + grow(4));
  const int rowStep = std::max(grow(20), std::max(webSiteLabel->height(), webSite->height()) + 2);
  webSiteLabel->move(webSiteLabel->x(), linksTop);
  webSite->move(webSite->x(), linksTop);
  mailLabel->move(mailLabel->x(), linksTop + rowStep);
  mail->move(mail->x(), linksTop + rowStep);
  const int lastRowBottom = std::max(mailLabel->geometry().bottom(), mail->geometry().bottom()) + 1;
  const int buttonTop = std::max(grow(175), lastRowBottom + grow(8));
  okButton->setGeometry(columnLeft + (columnWidth - grow(88)) / 2, buttonTop, grow(88), grow(26));
  // With no growth and the button at 175, this is 175 + 26 + 11 = 212, just the design height; a
  // button pushed lower makes the box taller.
  const int height = std::max(client.height(), buttonTop + grow(26) + grow(11));
  setFixedSize(width, height);

  picture->setFixedSize(pictureWidth, height);
  // Painted only now, as the gradient and the padlock's place depend on the final height.
  picture->setPixmap(aboutPicture(palette(), picture->size(), devicePixelRatioF()));
  line->setGeometry(pictureWidth + 4, 8, 2, height - 16);

  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(webSite, &LinkLabel::clicked, this, [this] { openWebSite(m_messages); });
  connect(mail, &LinkLabel::clicked, this, [this] { openContactMail(m_messages); });
  // The web site's link turns red under the mouse.
  connect(webSite, &LinkLabel::mouseEntered, webSite, [webSite] { webSite->setHot(true); });
  connect(webSite, &LinkLabel::mouseLeft, webSite, [webSite] { webSite->setHot(false); });
}

void AboutDialog::showEvent(QShowEvent* event) {
  // Without a version in the build the designed "Version 2.1" stays.
  const QString version = fileVersionText();
  if (!version.isEmpty()) m_version->setText(QStringLiteral("Version ") + version);
  QDialog::showEvent(event);
}

void showAbout(QWidget* owner, MessageBoxes& messages) {
  AboutDialog box(messages, owner);
  box.exec();
}

}  // namespace quillock
