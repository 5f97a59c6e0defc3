/*
 * Finds the delegate's core services and supplies the default language.
 */
#include "core/AppDelegateServices.h"

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "uikit/ApplicationDelegate.h"

std::shared_ptr<AppDelegateServices> AppDelegateServices::current()
{
    // dynamic_pointer_cast yields null when the delegate does not derive from AppDelegateServices.
    return std::dynamic_pointer_cast<AppDelegateServices>(Utility::appDelegate());
}

std::string AppDelegateServices::currentLanguage() const
{
    return zol::currentLanguage();
}
