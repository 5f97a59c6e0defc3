// The toolkit's classes as the class runtime knows them, so that every object of the toolkit
// (and of an app class below one of them) has its class with the right superclass. The classes
// whose delegates the runtime routes describe themselves, with their methods, in their own
// files.

#include "runtime/ClassRegistration.h"
#include "uikit/AccessibilityElement.h"
#include "uikit/ActivityIndicatorView.h"
#include "uikit/Animation.h"
#include "uikit/Application.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Control.h"
#include "uikit/DatePicker.h"
#include "uikit/Device.h"
#include "uikit/Event.h"
#include "uikit/GestureRecognizer.h"
#include "uikit/GradientLayer.h"
#include "uikit/ImageObject.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/Layer.h"
#include "uikit/LongPressGestureRecognizer.h"
#include "uikit/NavigationBar.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/PageControl.h"
#include "uikit/PanGestureRecognizer.h"
#include "uikit/Pasteboard.h"
#include "uikit/PickerView.h"
#include "uikit/PinchGestureRecognizer.h"
#include "uikit/ProgressView.h"
#include "uikit/Responder.h"
#include "uikit/Screen.h"
#include "uikit/ScrollView.h"
#include "uikit/SegmentedControl.h"
#include "uikit/ShapeLayer.h"
#include "uikit/Switch.h"
#include "uikit/TableView.h"
#include "uikit/TableViewCell.h"
#include "uikit/TapGestureRecognizer.h"
#include "uikit/Toolbar.h"
#include "uikit/Touch.h"
#include "uikit/Transition.h"
#include "uikit/View.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

namespace ui::detail {

// Registers each toolkit class with the class runtime under its platform class name, once per
// process, and reports that registration ran.
bool registerRuntimeClasses()
{
    // The function-local static runs the lambda only on the first call, and C++ makes that first
    // run thread-safe; every later call returns the cached value without registering again.
    // Responder.cpp calls this from a namespace-scope initializer, so registration happens during
    // static initialization, and the local static keeps it independent of the order in which
    // translation units are initialized.
    static const bool registered = [] {
        // Each name matches the class's className() where that is shown, for example "UIScreen"
        // for Screen and "UIProgressView" for ProgressView, so names looked up in the runtime and
        // names reported by objects agree.
        rt::registerClass<Responder>("UIResponder");
        rt::registerClass<View>("UIView");
        rt::registerClass<Window>("UIWindow");
        rt::registerClass<Control>("UIControl");
        rt::registerClass<Button>("UIButton");
        rt::registerClass<Switch>("UISwitch");
        rt::registerClass<SegmentedControl>("UISegmentedControl");
        rt::registerClass<PageControl>("UIPageControl");
        rt::registerClass<DatePicker>("UIDatePicker");
        rt::registerClass<Label>("UILabel");
        rt::registerClass<ImageView>("UIImageView");
        // ScrollView and ProgressView, both shown deriving from View, are registered after View.
        rt::registerClass<ScrollView>("UIScrollView");
        rt::registerClass<TableView>("UITableView");
        rt::registerClass<TableViewCell>("UITableViewCell");
        rt::registerClass<PickerView>("UIPickerView");
        rt::registerClass<ActivityIndicatorView>("UIActivityIndicatorView");
        rt::registerClass<ProgressView>("UIProgressView");
        rt::registerClass<NavigationBar>("UINavigationBar");
        rt::registerClass<Toolbar>("UIToolbar");
        rt::registerClass<ViewController>("UIViewController");
        rt::registerClass<NavigationController>("UINavigationController");
        rt::registerClass<NavigationItem>("UINavigationItem");
        rt::registerClass<BarButtonItem>("UIBarButtonItem");
        rt::registerClass<GestureRecognizer>("UIGestureRecognizer");
        rt::registerClass<TapGestureRecognizer>("UITapGestureRecognizer");
        rt::registerClass<LongPressGestureRecognizer>("UILongPressGestureRecognizer");
        rt::registerClass<PanGestureRecognizer>("UIPanGestureRecognizer");
        rt::registerClass<PinchGestureRecognizer>("UIPinchGestureRecognizer");
        // The layer and animation classes take CA-prefixed names rather than UI ones.
        rt::registerClass<Layer>("CALayer");
        rt::registerClass<GradientLayer>("CAGradientLayer");
        rt::registerClass<ShapeLayer>("CAShapeLayer");
        rt::registerClass<Animation>("CAAnimation");
        rt::registerClass<Transition>("CATransition");
        // This is the only name taken from a class constant instead of a literal, so it stays in
        // step with that constant.
        rt::registerClass<ImageObject>(ImageObject::kClassName);
        rt::registerClass<Application>("UIApplication");
        rt::registerClass<Screen>("UIScreen");
        rt::registerClass<Device>("UIDevice");
        rt::registerClass<Pasteboard>("UIPasteboard");
        rt::registerClass<Event>("UIEvent");
        rt::registerClass<Touch>("UITouch");
        rt::registerClass<AccessibilityElement>("UIAccessibilityElement");
        // The value only marks that registration ran; this lambda never returns false.
        return true;
    }();
    return registered;
}

} // namespace ui::detail
