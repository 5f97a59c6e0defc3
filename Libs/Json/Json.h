#pragma once

// The app's JSON library. Server replies are read with JSONValue (on text or on reply data) or a
// JsonParser, into ns::Value trees of dictionaries, arrays, strings, Booleans, null, 64-bit
// integers and exact decimals; values are written as compact JSON text with JSONRepresentation
// or a JsonWriter. Failures never raise: the entry points answer nothing and log the reason, the
// classes leave it in their error().

#include "Libs/Json/JsonParser.h"
#include "Libs/Json/JsonWriter.h"
#include "Libs/Json/NSData+NSData_JsonParsing.h"
#include "Libs/Json/NSObject+NSObject_JsonWriting.h"
#include "Libs/Json/NSString+NSString_JsonParsing.h"
