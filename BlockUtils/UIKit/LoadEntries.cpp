#include "BlockUtils/UIKit/LoadEntries.h"

#include <string>

#include "foundation/Cache.h"
#include "foundation/URLConnection.h"
#include "messageui/MailComposeViewController.h"
#include "messageui/MessageComposeViewController.h"
#include "quicklook/PreviewController.h"
#include "runtime/ClassRegistration.h"
#include "runtime/Loading.h"
#include "uikit/ActionSheet.h"
#include "uikit/AlertView.h"
#include "uikit/ImagePickerController.h"
#include "uikit/PopoverController.h"
#include "uikit/TextField.h"
#include "uikit/TextView.h"
#include "uikit/WebView.h"

namespace {

// Registers the class T under `name` too, which names T's own code, so a program never lacks a
// class whose load entry is listed here (a class's description lives in its own file, which a
// linker keeps only when something refers to it); then lists the entry.
template <class T> void addEntry(const char* name, void (*entry)(rt::Class&))
{
    rt::registerClass<T>(name);
    rt::addLoadEntry(name, entry);
}

// One list, in a fixed order, so the registrations run in that order whatever the link order.
const bool kRegistered = [] {
    using namespace blockutils;
    addEntry<ui::AlertView>("UIAlertView", loadUIAlertView);
    addEntry<ui::ActionSheet>("UIActionSheet", loadUIActionSheet);
    addEntry<ui::TextField>("UITextField", loadUITextField);
    addEntry<ui::TextView>("UITextView", loadUITextView);
    addEntry<ui::WebView>("UIWebView", loadUIWebView);
    addEntry<mf::MessageComposeViewController>("MFMessageComposeViewController",
                                               loadMFMessageComposeViewController);
    addEntry<mf::MailComposeViewController>("MFMailComposeViewController",
                                            loadMFMailComposeViewController);
    addEntry<ui::PopoverController>("UIPopoverController", loadUIPopoverController);
    addEntry<ql::PreviewController>("QLPreviewController", loadQLPreviewController);
    addEntry<ui::ImagePickerController>("UIImagePickerController", loadUIImagePickerController);
    addEntry<ns::Cache>("NSCache", loadNSCache);
    addEntry<ns::URLConnection>("NSURLConnection", loadNSURLConnection);
    return true;
}();

} // namespace
