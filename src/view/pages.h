#pragma once
// The pages of the window's page host, numbered as current_page holds them.

namespace morvanta {

enum MainPage : int {
  kOverviewPage = 0,
  kManageGamePage = 1,
  kDlcPage = 2,
  kSettingsPage = 3,
  kUpdatesPage = 4,
};

}  // namespace morvanta
