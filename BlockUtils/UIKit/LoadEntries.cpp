#include "BlockUtils/UIKit/LoadEntries.h"

#include "runtime/Loading.h"

namespace {

// One list, in a fixed order, so the registrations run in that order whatever the link order.
const bool kRegistered = [] {
    rt::addLoadEntry("UIAlertView", blockutils::loadUIAlertView);
    rt::addLoadEntry("UIActionSheet", blockutils::loadUIActionSheet);
    rt::addLoadEntry("UITextField", blockutils::loadUITextField);
    rt::addLoadEntry("UITextView", blockutils::loadUITextView);
    rt::addLoadEntry("UIWebView", blockutils::loadUIWebView);
    rt::addLoadEntry("MFMessageComposeViewController",
                     blockutils::loadMFMessageComposeViewController);
    rt::addLoadEntry("MFMailComposeViewController", blockutils::loadMFMailComposeViewController);
    rt::addLoadEntry("UIPopoverController", blockutils::loadUIPopoverController);
    rt::addLoadEntry("QLPreviewController", blockutils::loadQLPreviewController);
    rt::addLoadEntry("UIImagePickerController", blockutils::loadUIImagePickerController);
    rt::addLoadEntry("NSCache", blockutils::loadNSCache);
    rt::addLoadEntry("NSURLConnection", blockutils::loadNSURLConnection);
    return true;
}();

} // namespace
