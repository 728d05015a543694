/*
 * Reads and writes the application's options in an INI file. A per-user file in the configuration
 * folder is used in place of the one beside the executable, but only once it exists. LoadOptions
 * checks each stored integer against its range and falls back to the default. StoreOptions first
 * tries the folder beside the executable and turns to the user's folder only when that write is
 * refused.
 */
#include "app/settings.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/inifiles.h"
#include "platform/sysutils.h"

namespace zv {

namespace {
constexpr const char* GifSection = "GIF";
constexpr const char* LanguageSection = "LANGUAGE";

// A value outside the inclusive range gives the default. For example, a stored Speed of 13 with
// SpeedRange 0..12 reads as 5, and -1 reads the same way.
int32_t ReadChecked(TCustomIniFile& Ini, const char* Section, const char* Key, int32_t Default, TOptionRange Range) {
  const int32_t Value = Ini.ReadInteger(Section, Key, Default);
  return Value < Range.Min || Value > Range.Max ? Default : Value;
}
}  // namespace

std::string OptionsPath(const std::string& AppFolder) { return AppFolder + OptionsFileName; }

// XDG_CONFIG_HOME counts only when it starts with '/'. Otherwise HOME plus "/.config" is used, and
// a missing or relative HOME gives the empty string. A trailing '/' is added when absent, so
// "/h/cfg" becomes "/h/cfg/" before the subfolder and file name.
std::string UserOptionsPath() {
  std::string Base;
  const char* Config = std::getenv("XDG_CONFIG_HOME");
  if (Config && Config[0] == '/') {
    Base = Config;
  } else {
    const char* Home = std::getenv("HOME");
    if (!Home || Home[0] != '/') return "";
    Base = std::string(Home) + "/.config";
  }
  if (Base.back() != '/') Base += '/';
  return Base + "zonvark/" + OptionsFileName;
}

std::string OptionsReadPath(const std::string& AppFolder) {
  const std::string User = UserOptionsPath();
  // An empty user path is never checked for existence; it goes straight to the executable's
  // folder.
  return !User.empty() && FileExists(User) ? User : OptionsPath(AppFolder);
}

// Once a user file exists it is the only place written, because reads prefer it. Otherwise the
// executable's folder is tried first. A refused write there is rethrown only when no user path is
// known; else control falls through to the user folder.
std::string StoreOptions(const std::string& AppFolder, const TAppOptions& Options) {
  const std::string User = UserOptionsPath();
  if (User.empty() || !FileExists(User)) {
    try {
      SaveOptions(OptionsPath(AppFolder), Options);
      return OptionsPath(AppFolder);
    } catch (const EIniFileException&) {
      if (User.empty()) throw;
    }
  }
  std::error_code Ignored;
  // Directory-creation errors are ignored here; if the folder still cannot be written, SaveOptions
  // below raises instead.
  std::filesystem::create_directories(std::filesystem::path(User).parent_path(), Ignored);
  SaveOptions(User, Options);
  return User;
}

TAppOptions LoadOptions(const std::string& FileName) {
  TIniFile Ini(FileName);
  // The defaults come from TAppOptions' member initialisers, and each ReadChecked call falls back
  // to its own field.
  const TAppOptions Defaults;
  TAppOptions O;
  O.LanguageId = static_cast<uint8_t>(
      ReadChecked(Ini, LanguageSection, "Default", Defaults.LanguageId, LanguageRange));
  O.Size = ReadChecked(Ini, GifSection, "Size", Defaults.Size, SizeRange);
  O.Width = ReadChecked(Ini, GifSection, "Width", Defaults.Width, CustomSizeRange);
  O.Height = ReadChecked(Ini, GifSection, "Height", Defaults.Height, CustomSizeRange);
  O.SizeType = ReadChecked(Ini, GifSection, "SizeType", Defaults.SizeType, SizeTypeRange);
  O.Speed = ReadChecked(Ini, GifSection, "Speed", Defaults.Speed, SpeedRange);
  O.FrameCount = ReadChecked(Ini, GifSection, "FrameCount", Defaults.FrameCount, FrameCountRange);
  O.Color = ReadChecked(Ini, GifSection, "Color", Defaults.Color, ColorRange);
  // Stored as an integer; any number other than 0 means on, a non-number the default.
  O.Loop = Ini.ReadInteger(GifSection, "Loop", Defaults.Loop ? 1 : 0) != 0;
  return O;
}

void SaveOptions(const std::string& FileName, const TAppOptions& Options) {
  TIniFile Ini(FileName);
  Ini.WriteInteger(GifSection, "Size", Options.Size);
  Ini.WriteInteger(GifSection, "Width", Options.Width);
  Ini.WriteInteger(GifSection, "Height", Options.Height);
  Ini.WriteInteger(GifSection, "SizeType", Options.SizeType);
  Ini.WriteInteger(GifSection, "Speed", Options.Speed);
  Ini.WriteInteger(GifSection, "FrameCount", Options.FrameCount);
  Ini.WriteInteger(GifSection, "Color", Options.Color);
  Ini.WriteInteger(GifSection, "Loop", Options.Loop ? 1 : 0);
  Ini.WriteInteger(LanguageSection, "Default", Options.LanguageId);
}

}  // namespace zv
