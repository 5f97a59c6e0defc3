#pragma once

// The start-up work of the twelve platform classes' block categories: each registers the dynamic
// delegate of its class's delegate property and links its block properties. LoadEntries.cpp
// lists them as load entries of the runtime, in this order, and makes sure every program that
// links the library has their classes, so none is skipped.

namespace rt {
class Class;
} // namespace rt

namespace blockutils {

void loadUIAlertView(rt::Class& cls);
void loadUIActionSheet(rt::Class& cls);
void loadUITextField(rt::Class& cls);
void loadUITextView(rt::Class& cls);
void loadUIWebView(rt::Class& cls);
void loadMFMessageComposeViewController(rt::Class& cls);
void loadMFMailComposeViewController(rt::Class& cls);
void loadUIPopoverController(rt::Class& cls);
void loadQLPreviewController(rt::Class& cls);
void loadUIImagePickerController(rt::Class& cls);
void loadNSCache(rt::Class& cls);
void loadNSURLConnection(rt::Class& cls);

} // namespace blockutils
