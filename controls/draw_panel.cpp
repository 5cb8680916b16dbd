/*
 * Wraps an off-screen DrawingSurface as a form control whose store matches the control's size.
 * Drawing, grabbing and resizing each set the surface's stretch mode from the primary screen's
 * depth before they stretch anything. Geometry changes pass the control's width and height to the
 * surface, and painting copies the store inside a one-pixel edge. The drawing width and height
 * properties are derived from the surface and cannot be written.
 */
#include "controls/draw_panel.h"

#include <algorithm>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include "forms/colours.h"
#include "forms/edges.h"
#include "forms/form_window.h"
#include "forms/kind_registry.h"
#include "image/bitmap.h"
#include "image/resize.h"

namespace tavrel {
namespace {

// With no primary screen, depth 0 is passed to stretchModeForDepth.
StretchMode screenStretchMode() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return stretchModeForDepth(screen ? screen->depth() : 0);
}

// Every newly made part of the store gets the background colour, the button face by default.
Pixel backgroundPixel(const forms::ControlRecord& record) {
    // The last matching setting wins; with none, the button-face marker is resolved like any
    // stored colour reference.
    std::uint32_t stored = forms::kButtonFaceMarker;
    for (const forms::Setting& setting : record.block.settings) {
        if (setting.property == DrawPanel::kBackgroundColour) {
            stored = static_cast<std::uint32_t>(forms::numberFrom(setting.value));
        }
    }
    const QColor colour = forms::colourFromRef(stored);
    return makePixel(static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
                     static_cast<std::uint8_t>(colour.blue()));
}

}  // namespace

// Control is built before surface_, so width_ and height_ already hold the record's size when the
// surface is made.
DrawPanel::DrawPanel(const forms::ControlRecord& record, forms::FormWindow& window)
    : QWidget(&window),
      Control(record, window),
      surface_(width_, height_, backgroundPixel(record), screenStretchMode()) {
    setFocusPolicy(Qt::NoFocus);
    // paintEvent fills the whole rectangle itself, so nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DrawPanel::registerKind() {
    forms::registerControlKind(forms::KindCode::DrawPanel, kHighestVersion, &forms::makeControl<DrawPanel>);
}

void DrawPanel::drawImage(const ImageRegistry& registry, ImageHandle image, std::int32_t x, std::int32_t y,
                          std::int32_t width, std::int32_t height) {
    chooseStretchMode();
    surface_.drawImage(registry, image, x, y, width, height);
    // Schedules a repaint so the new pixels reach the screen.
    update();
}

ByteBuffer DrawPanel::grabImage(std::int32_t width, std::int32_t height) {
    chooseStretchMode();
    return surface_.grabImage(width, height);
}

Bitmap DrawPanel::resize(const ImageRegistry& registry, ImageHandle source, std::int32_t width,
                         std::int32_t height) {
    chooseStretchMode();
    Bitmap result = resizeImage(surface_, registry, source, width, height);
    // resizeImage may leave the surface at a new size; copying it back makes applyGeometry ask for
    // the size it already has.
    width_ = surface_.width();
    height_ = surface_.height();
    applyGeometry();  // the surface already has this size: nothing is rebuilt
    return result;
}

std::int32_t DrawPanel::imageWidth(const ImageRegistry& registry, ImageHandle image) const {
    return surface_.imageWidth(registry, image);
}

std::int32_t DrawPanel::imageHeight(const ImageRegistry& registry, ImageHandle image) const {
    return surface_.imageHeight(registry, image);
}

forms::PropertyValue DrawPanel::readOwn(std::int32_t number) const {
    // The drawable area lies inside the one-pixel edge and is never below 1 x 1.
    if (number == kDrawingWidth) return std::max(1, surface_.width() - 2);
    // For example, a 100 x 2 surface reads 98 wide and max(1, 0) = 1 high.
    if (number == kDrawingHeight) return std::max(1, surface_.height() - 2);
    return Control::readOwn(number);
}

void DrawPanel::writeOwn(std::int32_t number, const forms::PropertyValue& value) {
    // Writes to the read-only drawing size are dropped without being stored.
    if (number == kDrawingWidth || number == kDrawingHeight) return;
    Control::writeOwn(number, value);
}

void DrawPanel::applyGeometry() {
    Control::applyGeometry();
    // Width first, then height: each change of size rebuilds the store keeping its top-left part.
    surface_.setWidth(width_);
    surface_.setHeight(height_);
    update();
}

void DrawPanel::chooseStretchMode() { surface_.setStretchMode(screenStretchMode()); }

void DrawPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The button colour shows wherever the store does not cover the widget.
    painter.fillRect(rect(), palette().color(QPalette::Button));
    const Bitmap& store = surface_.store();
    if (store.width > 0 && store.height > 0 && !store.pixels.empty()) {
        // Pixels are blue, green, red, unused in memory: the toolkit's 32-bit RGB layout.
        const QImage shown(reinterpret_cast<const uchar*>(store.pixels.data()), store.width, store.height,
                           static_cast<qsizetype>(store.width) * 4, QImage::Format_RGB32);
        // The (1, 1) offset keeps the store inside the edge, which is drawn over it afterwards.
        painter.drawImage(QPoint(1, 1), shown);
    }
    forms::drawEdge(painter, rect(), forms::borderStyleFrom(numberSetting(kBorderStyle)), palette());
}

}  // namespace tavrel
