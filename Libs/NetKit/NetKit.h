#pragma once

// NetKit, the app's HTTP client library: every server request of the app is built by an
// NKHTTPClient, runs as an NKHTTPRequestOperation (an NKURLConnectionOperation with HTTP rules)
// on the library's one network thread, and answers on the main queue.

#include "Libs/NetKit/NKHTTPClient.h"
#include "Libs/NetKit/NKHTTPRequestOperation.h"
#include "Libs/NetKit/NKOperationClass.h"
#include "Libs/NetKit/NKQueryStringPair.h"
#include "Libs/NetKit/NKStringEncoding.h"
#include "Libs/NetKit/NKURLConnectionOperation.h"
