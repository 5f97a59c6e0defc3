#pragma once

// The history area's screens that other areas open by class name (ui::ClassRegistry): the home
// screen's "HistoryController" and "MenstruationChartController", the plug-ins grid's
// "RecordListViewController", the screens the history area itself makes by name, and the daily
// record screens nothing in the app opens ("RecordController", "RecordHelpController",
// "LandscapeChartController"). Each is made as controllerInstance makes it. Every class registers itself when its file is part of the
// program; the app's start-up calls this so that the files are linked in whether or not anything
// else names them.

/// Registers the history area's screens under their class names.
void registerHistoryClasses();
