/*
 * Registers the history screens with ui::ClassRegistry under the names nameOf gives, so other code
 * can make them from a class name. Ten screens go through registerScreen, whose factory returns
 * the controllerInstance result cast to ns::Object. LandscapeChartController is registered through
 * the registry's templated overload instead.
 */
#include "history/HistoryClasses.h"

#include "history/CalendarViewController.h"
#include "history/HistoryController.h"
#include "history/LandscapeChartController.h"
#include "history/MenstruationChartController.h"
#include "history/ModifyMensController.h"
#include "history/NewRecordController.h"
#include "history/RecordCalendarController.h"
#include "history/RecordController.h"
#include "history/RecordGraphController.h"
#include "history/RecordHelpController.h"
#include "history/RecordListViewController.h"
#include "uikit/ClassRegistry.h"

namespace {

template <class T> void registerScreen()
{
    // The registry keeps this factory and calls it whenever a screen of that name is made.
    ui::ClassRegistry::registerClass(ui::ClassRegistry::nameOf<T>(), [] {
        return std::static_pointer_cast<ns::Object>(ZolViewController::controllerInstance<T>());
    });
}

} // namespace

void registerHistoryClasses()
{
    registerScreen<HistoryController>();
    registerScreen<CalendarViewController>();
    registerScreen<ModifyMensController>();
    registerScreen<RecordListViewController>();
    registerScreen<RecordCalendarController>();
    registerScreen<NewRecordController>();
    registerScreen<MenstruationChartController>();
    registerScreen<RecordGraphController>();
    registerScreen<RecordController>();
    registerScreen<RecordHelpController>();
    // No factory is passed here, so this screen is not made through controllerInstance.
    ui::ClassRegistry::registerClass<LandscapeChartController>(
        ui::ClassRegistry::nameOf<LandscapeChartController>());
}
