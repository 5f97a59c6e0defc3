#pragma once

// The drawing layer of the platform stand-in: the phone platform's geometry, colours, paths,
// graphics contexts, images and text drawing, on cairo (pixels, PNG), pango with fontconfig
// (text, with a font that has the Chinese glyphs) and libjpeg-turbo (JPEG). Views draw into a
// Context in drawRect; image contexts and writePNG turn drawings into images and files.

#include "coregraphics/AffineTransform.h"
#include "coregraphics/AttributedString.h"
#include "coregraphics/Bitmap.h"
#include "coregraphics/Color.h"
#include "coregraphics/Context.h"
#include "coregraphics/Font.h"
#include "coregraphics/Geometry.h"
#include "coregraphics/Gradient.h"
#include "coregraphics/Image.h"
#include "coregraphics/ImageCodec.h"
#include "coregraphics/ImageContext.h"
#include "coregraphics/Path.h"
#include "coregraphics/StringDrawing.h"
#include "coregraphics/TextLayout.h"
