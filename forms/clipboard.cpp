/*
 * Turns what the clipboard holds into a picture source: the first local file of a copied file
 * list, else PNG data as given, else any other image the toolkit reads, rewritten as PNG.
 * clipboardPicture fills only the first of these it finds, and clipboardOffersPicture tests the
 * same three cases without copying any data.
 */
#include "forms/clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QUrl>

namespace tavrel::forms {
namespace {

constexpr const char* kPngType = "image/png";

const QMimeData* clipboardData() {
    // Without a GUI application instance there is no clipboard to ask, so both functions report
    // nothing.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    return QGuiApplication::clipboard()->mimeData();
}

QString firstLocalFile(const QMimeData& data) {
    if (!data.hasUrls()) return {};
    // Remote links are skipped, so a list holding a web link and then a local file gives that
    // file.
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) return url.toLocalFile();
    }
    return {};
}

// The PNG writer is only the carrier here: the bytes are decoded by our own PNG decoder, as a
// dropped PNG file's would be.
Bytes asPng(const QImage& image) {
    if (image.isNull()) return {};
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // A failed write gives empty bytes, which callers read as no picture.
    if (!writer.write(image)) return {};
    const QByteArray& written = buffer.data();
    return Bytes(written.begin(), written.end());
}

}  // namespace

ClipboardPicture clipboardPicture() {
    ClipboardPicture picture;
    const QMimeData* data = clipboardData();
    if (!data) return picture;
    const QString file = firstLocalFile(*data);
    if (!file.isEmpty()) {
        picture.path = QFile::encodeName(file).toStdString();
    } else if (data->hasFormat(QLatin1String(kPngType))) {
        const QByteArray png = data->data(QLatin1String(kPngType));
        picture.bytes.assign(png.begin(), png.end());
    } else if (data->hasImage()) {
        picture.bytes = asPng(qvariant_cast<QImage>(data->imageData()));
    }
    return picture;
}

bool clipboardOffersPicture() {
    const QMimeData* data = clipboardData();
    return data && (!firstLocalFile(*data).isEmpty() || data->hasFormat(QLatin1String(kPngType)) || data->hasImage());
}

}  // namespace tavrel::forms
