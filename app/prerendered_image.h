// The program's SVG images (the symbols, the wordmark) as PNGs drawn at build time by
// app/resources/render_images.cpp, so that no SVG is read as the program starts. A folder of the
// resources holds "master.png", the image at several times its own size, and drawings for the frames the
// program asks for ("24x24.png": the image fitted into 24 x 24 pixels), each as the SVG renderer draws
// it at that size.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace cueloom {

// The folder's image fitted into `size` (device pixels) with its aspect ratio kept: the drawing made for
// that frame when the folder has one, else the master scaled to it (by area, as sharp as the SVG drawn
// at that size). A null image when the folder has no readable master or nothing fits.
QImage prerenderedImage(const QString& folder, QSize size);

}  // namespace cueloom
