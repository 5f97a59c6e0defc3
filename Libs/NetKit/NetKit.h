#pragma once

// NetKit, the app's HTTP client library: every server request of the app is built by an
// NKHTTPClient, runs as an NKHTTPRequestOperation (an NKURLConnectionOperation with HTTP rules)
// on the library's one network thread, and answers on the main queue. Typed operations turn
// JSON, XML, property-list and image replies into values; multipart bodies are streamed; the
// activity indicator follows the running operations; image views load images from URLs.

#include "Libs/NetKit/NKHTTPBodyPart.h"
#include "Libs/NetKit/NKHTTPClient.h"
#include "Libs/NetKit/NKHTTPRequestOperation.h"
#include "Libs/NetKit/NKImageCache.h"
#include "Libs/NetKit/NKImageObject.h"
#include "Libs/NetKit/NKImageRequestOperation.h"
#include "Libs/NetKit/NKJSONRequestOperation.h"
#include "Libs/NetKit/NKMultipartBodyStream.h"
#include "Libs/NetKit/NKMultipartFormData.h"
#include "Libs/NetKit/NKNetworkActivityIndicatorManager.h"
#include "Libs/NetKit/NKOperationClass.h"
#include "Libs/NetKit/NKPropertyListRequestOperation.h"
#include "Libs/NetKit/NKQueryStringPair.h"
#include "Libs/NetKit/NKStreamingMultipartFormData.h"
#include "Libs/NetKit/NKStringEncoding.h"
#include "Libs/NetKit/NKURLConnectionOperation.h"
#include "Libs/NetKit/NKXMLRequestOperation.h"
#include "Libs/NetKit/UIImageView+NetKit.h"
