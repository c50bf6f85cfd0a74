// The settings file: a file that parses renders to a text that parses to the
// same values, also after an edit of one setting; and the save of a saved file
// is stable from the second save on.
#include "fuzz_support.h"
#include "settings/schema.h"
#include "settings/settings_file.h"

using namespace morvanta;

namespace {

// Renders and parses back; returns the new profile, whose values must equal the old.
SettingsProfile saved(const SettingsProfile& profile) {
  auto rendered = render_settings_file(profile);
  FUZZ_CHECK(rendered);
  auto again = parse_settings_profile(*rendered);
  FUZZ_CHECK(again);
  FUZZ_CHECK(again->values == profile.values);
  return *again;
}

void check_saves(const SettingsProfile& profile) {
  const SettingsProfile first = saved(profile);
  const SettingsProfile second = saved(first);
  const SettingsProfile third = saved(second);
  FUZZ_CHECK(third.text == second.text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the edit: a row and one of its options.
  const std::size_t row = data[0], option = data[1];
  auto parsed = parse_settings_profile(fuzz::text_of(data + 2, size - 2));
  if (!parsed) return 0;
  check_saves(*parsed);

  const auto definitions = setting_definitions();
  const SettingDefinition& definition = definitions[row % definitions.size()];
  if (definition.options.empty()) return 0;
  SettingsProfile edited = *parsed;
  edited.values[definition.key] = definition.options[option % definition.options.size()].value;
  check_saves(edited);
  return 0;
}
