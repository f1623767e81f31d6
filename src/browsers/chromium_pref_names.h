#pragma once
// The preference paths of a Chromium profile's "Preferences" and "Secure
// Preferences" that the scans read, the removal's probes read again and
// the repairs edit, named once ("a->b" is member "b" of object "a").
namespace tavrin {

namespace chromium_prefs {
inline constexpr wchar_t kHomePage[] = L"homepage";
inline constexpr wchar_t kStartupUrls[] = L"session->startup_urls";
inline constexpr wchar_t kSearchProvider[] = L"default_search_provider_data";
inline constexpr wchar_t kSearchProviderData[] = L"default_search_provider_data->template_url_data";
inline constexpr wchar_t kSearchUrl[] = L"default_search_provider_data->template_url_data->url";
inline constexpr wchar_t kExtensionSettings[] = L"extensions->settings";
}  // namespace chromium_prefs

}  // namespace tavrin
