// libFuzzer target for decoding texts in every encoding the platform offers, strictly and with
// replacement. Any bytes must decode or be refused without a crash, a leak or undefined
// behaviour. Decoded text is always well-formed UTF-8, a lossy decoding never fails for a known
// encoding, and a strict decoding that encodes back gives bytes that decode to the same text. A
// Unicode encoding always encodes back; a legacy one may not, since ICU reads some byte sequences
// one way only (EUC-JP's 8E E1 reads as U+00A3, which EUC-JP writes with other bytes or not at
// all).
#include <cstddef>
#include <cstdint>
#include <optional>

#include "foundation/Data.h"
#include "foundation/StringEncoding.h"
#include "foundation/Text.h"
#include "foundation/fuzz/FuzzSupport.h"

std::vector<std::string> fuzzSeeds()
{
    return {"plain ASCII",
            "\xe7\xbb\x8f\xe6\x9c\x9f\xe6\x8f\x90\xe9\x86\x92",
            "\xbe\xad\xc6\xda",
            "\xff\xfe"
            "a\0b\0",
            "\x1b$B$3$s\x1b(B",
            "caf\xe9",
            "\xf0\x9f\x8c\xb8",
            "\x81\x30\x81\x30"};
}

namespace {

bool isUnicode(ns::StringEncoding encoding)
{
    using namespace ns;
    for (StringEncoding unicode :
         {kUTF8StringEncoding, kUnicodeStringEncoding, kUTF16BigEndianStringEncoding,
          kUTF16LittleEndianStringEncoding, kUTF32StringEncoding, kUTF32BigEndianStringEncoding,
          kUTF32LittleEndianStringEncoding, kGB18030StringEncoding}) {
        if (encoding == unicode)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ns;
    static constexpr StringEncoding kEncodings[] = {kASCIIStringEncoding,
                                                    kJapaneseEUCStringEncoding,
                                                    kUTF8StringEncoding,
                                                    kISOLatin1StringEncoding,
                                                    kShiftJISStringEncoding,
                                                    kISOLatin2StringEncoding,
                                                    kUnicodeStringEncoding,
                                                    kWindowsCP1251StringEncoding,
                                                    kWindowsCP1252StringEncoding,
                                                    kWindowsCP1253StringEncoding,
                                                    kWindowsCP1254StringEncoding,
                                                    kWindowsCP1250StringEncoding,
                                                    kISO2022JPStringEncoding,
                                                    kMacOSRomanStringEncoding,
                                                    kUTF16BigEndianStringEncoding,
                                                    kUTF16LittleEndianStringEncoding,
                                                    kUTF32StringEncoding,
                                                    kUTF32BigEndianStringEncoding,
                                                    kUTF32LittleEndianStringEncoding,
                                                    kGB18030StringEncoding,
                                                    kGBKStringEncoding,
                                                    kEUCCNStringEncoding,
                                                    kBig5StringEncoding,
                                                    kEUCKRStringEncoding,
                                                    kKOI8RStringEncoding,
                                                    kISOLatin9StringEncoding};
    std::string bytes = fuzz::bytesOf(data, size);
    for (StringEncoding encoding : kEncodings) {
        if (!text::isKnownEncoding(encoding))
            continue;
        auto lossy = text::decode(bytes, encoding, Conversion::Lossy);
        fuzz::check(lossy.has_value() && text::isValidUTF8(*lossy));
        auto strict = text::decode(bytes, encoding, Conversion::Strict);
        if (!strict)
            continue;
        fuzz::check(text::isValidUTF8(*strict));
        auto encoded = text::encode(*strict, encoding, Conversion::Strict);
        fuzz::check(encoded.has_value() || !isUnicode(encoding));
        if (!encoded)
            continue;
        auto back = text::decode(*encoded, encoding, Conversion::Strict);
        fuzz::check(back.has_value() && *back == *strict);
    }
    // Charset names come from servers' Content-Type headers.
    if (auto named = text::encodingForIANACharsetName(bytes))
        fuzz::check(text::isKnownEncoding(*named));
    return 0;
}
