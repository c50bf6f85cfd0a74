#!/usr/bin/env bash
# Renders the real window (ui/Main.qml over a fresh state object) in scripted
# states into build/dev/screenshots/<name>.png, for review by eye. It runs
# under Xvfb with the software renderer and an alpha buffer, so the window's
# rounded corners stay transparent in the files (offscreen grabs turn them
# black). Each state is written only to the state object, property by
# property. Usage: scripts/screenshots.sh [build folder, default build/dev]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
cmake --build "$build" --target morvanta_window_shot >/dev/null
tool=$build/tests/ui/screenshots/morvanta_window_shot
out=$build/screenshots
mkdir -p "$out"
rm -f "$out"/*.png

# A display of our own; -displayfd picks a free number.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.05; done
[ -s "$display_file" ] || { echo "screenshots: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$display_file")"
export QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software QT_QPA_PLATFORMTHEME=

# shot NAME WIDTHxHEIGHT [property=value ...] [--pointer X,Y]
shot() {
  local name=$1 size=$2
  shift 2
  "$tool" "$out/$name.png" "$size" "$@"
  echo "$out/$name.png"
}

# --- Shell -------------------------------------------------------------------
busy=(busy=true "status_title=Preparing your game"
  "status_detail=Keep the launcher open while this finishes."
  "primary_action_text=Working…" elapsed_text="Elapsed 00:03:12")
shot shell-idle 1200x780
shot shell-busy-unknown 1200x780 "${busy[@]}" progress=-1 \
  "progress_detail=Checking game files / Reading the disc image"
shot shell-busy-50 1200x780 "${busy[@]}" progress=50 \
  "progress_detail=Preparing game code / [1204/2408] Building CXX object src/generated/ppc_recomp.37.cpp.obj (50%)"
shot shell-attention 1200x780 "status_title=Needs attention" \
  "status_detail=The game build failed: ninja exited with code 1. The launcher log shows the last lines." \
  "primary_action_text=Back to game" "secondary_action_text=Open launcher log" \
  "attention_log=[1203/2408] Building CXX object ppc_recomp.36.cpp.obj\nFAILED: ppc_recomp.37.cpp.obj\nninja: build stopped: subcommand failed."
shot shell-update-notice 1200x780 update_notice_visible=true "update_notice_text=Tarvex v0.3.0 is available" \
  update_available=true
shot shell-900x640 900x640 update_notice_visible=true "update_notice_text=Tarvex v0.3.0 is available" \
  "${busy[@]}" progress=50 "progress_detail=Preparing shaders / 512 of 1024 pipelines (50%)"
shot shell-1400x1000 1400x1000 current_page=2
shot shell-tooltip-close 1200x780 --pointer 1174,40
shot shell-tooltip-notice 1200x780 update_notice_visible=true \
  "update_notice_text=Tarvex v0.3.0-with-a-very-long-release-name is available" --pointer 300,68

# Long texts as real setups produce them: a whole error chain with its paths in
# the status card (its end read by keys: Shift+Tab three times reaches the
# text from the primary button backwards), a build step line with its counter
# and percentage, a window too small for everything.
long_error="Couldn't prepare the game. Copy /home/player/Games/Morvanta Brisquel/game/Velmoor/Towns/harbour/lanterns-and-ropes.pak to /home/player/Games/Morvanta Brisquel/out/build/win-amd64-release/assets/Velmoor/Towns/harbour/lanterns-and-ropes.pak: the copy stopped after 1.2 GiB of 2.4 GiB: No space left on device"
attention=("status_title=Needs attention" "status_detail=$long_error" "primary_action_text=Back to game"
  "secondary_action_text=Open launcher log")
shot shell-long-error-900x640 900x640 "${attention[@]}"
shot shell-long-error-1200x780 1200x780 "${attention[@]}"
shot shell-long-error-end-900x640 900x640 "${attention[@]}" --keys Shift+Tab,Shift+Tab,Shift+Tab,End
shot shell-long-progress 900x640 "${busy[@]}" progress=50 \
  "progress_detail=Preparing game code / [1204/2408] Building CXX object src/generated/$(printf 'ppc_recomp_partition_%.0s' $(seq 9))37.cpp.obj -- -I/home/player/Games/Morvanta/out/tools/sdk/include (50%)"

# --- Pages: each page adds its own block below -------------------------------

# --- Updates page, Help & support, release notes ------------------------------
notes_file=tests/ui/screenshots/release-notes.md
versions=(native_port_available=true launcher_version=0.2.28 bundled_game_version=0.1.25 current_page=4)
located_game=(installed=true repair_needed=true installed_version_text=0.1.25
  "game_folder_text=/home/player/Games/Morvanta Brisquel")
shot updates-up-to-date 1200x780 "${versions[@]}" "${located_game[@]}" \
  "update_status_text=You have the latest stable launcher." "release_notes=notes-file:$notes_file"
shot updates-update-available 1200x780 "${versions[@]}" "${located_game[@]}" installed_version_text=0.1.24 \
  update_available=true game_update_available=true "update_status_text=Tarvex v0.2.29 is available" \
  update_notice_visible=true "update_notice_text=Tarvex v0.2.29 is available" \
  "release_notes=notes-file:$notes_file" "release_notes_title=What's new in v0.2.29"
shot updates-checking 1200x780 "${versions[@]}" "${located_game[@]}" checking_updates=true
shot updates-check-failed 1200x780 "${versions[@]}" "update_status_text=Couldn't check for updates." \
  "available_version_text=Couldn't reach GitHub. Check your connection or use View release."
shot updates-managed 1200x780 "${versions[@]}" "${located_game[@]}" managed_install=true \
  "update_status_text=TarvexLauncher keeps this up to date. Use its Set Up Again option to rebuild." \
  "available_version_text=TarvexLauncher keeps this up to date. Use its Set Up Again option to rebuild."
shot updates-repair-needed 1200x780 "${versions[@]}" repair_needed=true installed_version_text=0.1.24 \
  game_update_available=true "game_folder_text=/home/player/Games/Morvanta Brisquel" \
  "status_title=Finish your game setup" "status_detail=Rebuild from your imported disc. Your saves are kept." \
  "primary_action_text=Repair game"
shot updates-busy-900x640 900x640 "${versions[@]}" "${located_game[@]}" "release_notes=notes-file:$notes_file" \
  "${busy[@]}" progress=40 "progress_detail=Updating launcher / Downloading (40%)" \
  "available_version_text=$(printf 'A long error that wraps over several lines of the page. %.0s' $(seq 6))"
for topic in 0 1 2 3 4; do
  shot help-topic$topic 1200x780 "${versions[@]}" help_open=true help_topic=$topic
done
shot help-900x640 900x640 "${versions[@]}" help_open=true help_topic=0
shot release-notes 1200x780 "${versions[@]}" release_notes_open=true "release_notes_title=What's new in v0.2.29" \
  "release_notes=notes-file:$notes_file"
shot release-notes-code 1200x780 "${versions[@]}" release_notes_open=true "release_notes_title=What's new in v0.2.29" \
  "release_notes=notes-file:tests/ui/screenshots/release-notes-code.md"
long_notes=$out/release-notes-60.md
for i in $(seq 1 60); do
  printf 'Paragraph %d of the notes: a fix or a change described in a sentence or two, so that the notes run long.\n\n' "$i"
done >"$long_notes"
shot release-notes-end 1200x780 "${versions[@]}" release_notes_open=true "release_notes_title=What's new in v0.2.29" \
  "release_notes=notes-file:$long_notes" --keys Tab,End
shot release-notes-900x640 900x640 "${versions[@]}" release_notes_open=true \
  "release_notes_title=What's new in v0.2.29-with-a-very-long-release-name-that-wraps" \
  "release_notes=notes-file:$notes_file"

# --- Game settings page and DLC page ------------------------------------------
located=(installed=true "game_folder_text=/home/player/Games/Morvanta Brisquel")
settings_file='window_width = "1920"\nwindow_height = "1080"\nfullscreen = "false"'
edited_file='window_width = "3840"\nwindow_height = "2160"\nfullscreen = "false"\nmorvanta_fps = "30"\nswap_post_effect = "fxaa"'
for tab in 0 1 2; do
  shot settings-tab$tab-clean 1200x780 current_page=3 settings_tab=$tab "${located[@]}" \
    settings_available=true "settings_status=Changes apply on the next launch." \
    "settings_rows=settings:$settings_file"
  shot settings-tab$tab-dirty 1200x780 current_page=3 settings_tab=$tab "${located[@]}" \
    settings_available=true settings_dirty=true "settings_status=Unsaved changes · Save or Play to apply." \
    "settings_rows=settings:$edited_file"
  shot settings-tab$tab-unavailable 1200x780 current_page=3 settings_tab=$tab \
    "settings_status=Locate an installed game to configure language, graphics and display." \
    "settings_rows=settings:"
done

ready='json:[{"detail":"costumes.zip / 1.2 MiB","name":"Pink Coat"},
  {"detail":"costumes.zip / 0.9 MiB / Already installed","name":"Winter Scarf"},
  {"detail":"festival-pack.zip / 3.4 MiB","name":"Festival Outfit <b>Deluxe</b>"}]'
installed_packs='json:[{"detail":"Installed","name":"Autumn Jacket"},
  {"detail":"Installed","name":"Winter Scarf"}]'
shot dlc-empty 1200x780 current_page=2 "${located[@]}"
shot dlc-empty-not-installed 1200x780 current_page=2
shot dlc-ready 1200x780 current_page=2 "${located[@]}" "dlc_ready_packs=$ready" \
  "dlc_status_text=3 DLC pack(s) found. Review them before installing."
shot dlc-installed 1200x780 current_page=2 "${located[@]}" "dlc_installed_packs=$installed_packs" \
  "dlc_status_text=DLC installed. Restart the game to use it."
shot dlc-both 1200x780 current_page=2 "${located[@]}" "dlc_ready_packs=$ready" \
  "dlc_installed_packs=$installed_packs" "dlc_status_text=3 DLC pack(s) found. Review them before installing."
shot dlc-busy-900x640 900x640 current_page=2 "${located[@]}" "dlc_ready_packs=$ready" \
  "dlc_installed_packs=$installed_packs" "dlc_status_text=3 DLC pack(s) found. Review them before installing." \
  busy=true "status_title=Installing DLC" "status_detail=Keep the launcher open while this finishes." \
  progress=-1 "progress_detail=Installing costumes / Reading Pink Coat" "elapsed_text=Elapsed 00:00:04"

shot dlc-busy-long-error-900x640 900x640 current_page=2 "${located[@]}" "dlc_ready_packs=$ready" \
  "dlc_installed_packs=$installed_packs" \
  "dlc_status_text=$(printf "Couldn't read /home/player/Downloads/costumes/festival-pack.zip: the archive ends early. %.0s" $(seq 5))" \
  busy=true "status_title=Installing DLC" "status_detail=Keep the launcher open while this finishes." \
  progress=-1 "progress_detail=Installing costumes / Reading Pink Coat" "elapsed_text=Elapsed 00:00:04"
# The same page read by keys: focused, at its end.
shot dlc-busy-long-error-focused-900x640 900x640 current_page=2 "${located[@]}" "dlc_ready_packs=$ready" \
  "dlc_installed_packs=$installed_packs" \
  "dlc_status_text=$(printf "Couldn't read /home/player/Downloads/costumes/festival-pack.zip: the archive ends early. %.0s" $(seq 5))" \
  busy=true "status_title=Installing DLC" "status_detail=Keep the launcher open while this finishes." \
  progress=-1 "progress_detail=Installing costumes / Reading Pink Coat" "elapsed_text=Elapsed 00:00:04" \
  --focus dlcPageScroll --keys End

# --- Home, Game page, launcher log panel --------------------------------------
# The values as the controller writes them after start-up.
started=(native_port_available=true download_terms_visible=true
  "status_title=Ready to get started?" "status_detail=Install your Xbox 360 copy or locate an existing game.")
installed=(installed=true repair_needed=true installed_version_text=0.1.25 shaders_prepared=true
  "game_folder_text=/home/player/Games/Morvanta Brisquel" "status_title=Ready when you are."
  "status_detail=Velmoor's lanterns are lit; the road is open again." primary_action_text=Play)
shot home-not-installed 1200x780 "${started[@]}"
shot home-installed 1200x780 "${started[@]}" "${installed[@]}"
shot home-update-available 1200x780 "${started[@]}" "${installed[@]}" game_update_available=true \
  update_available=true update_notice_visible=true "update_notice_text=Tarvex v0.3.0 is available"
shot home-busy-900x640 900x640 "${started[@]}" "${busy[@]}" progress=50 \
  "progress_detail=Preparing game code / Building (50%)"
install_view=("${started[@]}" current_page=1 "primary_action_text=Install game")
shot game-install-empty 1200x780 "${install_view[@]}" primary_action_enabled=false
shot game-install-chosen 1200x780 "${install_view[@]}" "game_folder_text=/home/player/Games/Morvanta Brisquel" \
  disc_image_text=morvanta-brisquel.iso setup_details_open=true
shot game-install-managed 1200x780 "${install_view[@]}" managed_install=true primary_action_enabled=false
shot game-installed 1200x780 "${started[@]}" "${installed[@]}" current_page=1
shot game-installed-managed 1200x780 "${started[@]}" "${installed[@]}" current_page=1 managed_install=true
shot game-repair-needed 1200x780 "${started[@]}" current_page=1 repair_needed=true installed_version_text=0.1.24 \
  "game_folder_text=/home/player/Games/Morvanta Brisquel" shaders_prepared=false \
  "status_title=Finish your game setup" "status_detail=Rebuild from your imported disc. Your saves are kept." \
  "primary_action_text=Repair game"
shot game-busy 1200x780 "${install_view[@]}" "game_folder_text=/home/player/Games/Morvanta Brisquel" \
  disc_image_text=morvanta-brisquel.iso "${busy[@]}" progress=38 \
  "progress_detail=Step 2/5 · Extracting disc / Velmoor/Towns/harbour.pak"
shot game-busy-900x640 900x640 "${install_view[@]}" "game_folder_text=/home/player/Games/Morvanta Brisquel" \
  disc_image_text=morvanta-brisquel.iso "${busy[@]}" progress=-1 "progress_detail=Step 1/5 · Preparing game tools"
long_folder="/home/player/$(printf 'a-very-long-folder-name-%.0s' $(seq 160))end"
shot game-bad-paths 1200x780 "${install_view[@]}" "game_folder_text=${long_folder:0:4000}" \
  "disc_image_text=<b>bold</b> *not* [a](b) 𝔊𝔞𝔪𝔢 🎮.iso" --pointer 909,252
shot game-installed-markup-path 1200x780 "${started[@]}" "${installed[@]}" current_page=1 \
  "game_folder_text=/games/<img src=x><b>bold</b> 🎮 ${long_folder:0:3000}" "installed_version_text=<i>0.1.25</i>"
log_tail=$(for i in $(seq 1 60); do printf '[%d/2408] Building CXX object src/generated/ppc_recomp.%d.cpp.obj -- -I/home/player/Games/Morvanta/out/tools/sdk/include -DMORVANTA_RECOMP=1 -O2 a long line of compiler output that runs well past the right edge of the view\\n' "$i" "$i"; done)
shot needs-attention 1200x780 "${started[@]}" current_page=1 "status_title=Needs attention" \
  "status_detail=Unsupported Xbox 360 disc. Use media ID 31BE13D9 (0.0.0.2) or Japan Premium 3759EFF2 (0.0.0.11)." \
  "primary_action_text=Back to game" "secondary_action_text=Open launcher log" \
  "attention_log=${log_tail}FAILED: ppc_recomp.61.cpp.obj"
