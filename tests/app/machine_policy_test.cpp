/*
 * Tests that a machine policy read from a registry key overrides settings.ini and command-line
 * options without changing the file, and that the Group Policy templates agree with
 * kManagedSettings. The policy tests write values under a per-process scratch key that TearDown
 * deletes. The template test loads the ADMX and ADML through the Dom helper with MSXML, selects
 * nodes by XPath, and compares value names, types, keys and string references.
 */
#include "app/machine_policy.h"

#include <gtest/gtest.h>
#include <msxml2.h>

#include <map>
#include <set>

#include "app/settings.h"
#include "definitions/definitions_db.h"
#include "platform/com_ptr.h"
#include "platform/registry.h"

namespace tavrin {
namespace {

// IXMLDOMDocument2; MinGW ships no import library with the MSXML GUIDs.
constexpr GUID kIidDomDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// The process id keeps concurrent test runs from sharing one key.
std::wstring ScratchPolicyKey() { return L"HKCU\\Software\\TavrinTest-" + std::to_wstring(GetCurrentProcessId()); }

class MachinePolicyTest : public ::testing::Test {
 protected:
  // Runs even after a failed assertion; the result is ignored because the key may never have been
  // created, as in NoPolicyKeyChangesNothing.
  void TearDown() override { (void)DeleteKeyTree(ScratchPolicyKey()); }
};

// ScanSoftness=14 reads as Soft (checked below), so the policy's 10, read as Aggressive, is
// visibly different.
constexpr char kSettingsText[] =
    "[Settings]\r\nDefinitionsServer=http://127.0.0.1:9/own\r\nVirusTotalKeyType=personal\r\n"
    "VirusTotalUpload=0\r\nVirusTotalApiKey="
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\r\n[SCAN]\r\nScanSoftness=14\r\n";

void LoadSettings(IniDocument& settings, const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  // sizeof counts the terminating null, so subtracting 1 writes only the text.
  WriteFile(file, kSettingsText, DWORD(sizeof kSettingsText - 1), &written, nullptr);
  CloseHandle(file);
  ASSERT_TRUE(settings.Load(path));
}

// Each value the policy sets wins over settings.ini; a value of the wrong
// type is no policy at all, and settings.ini keeps what the user had.
TEST_F(MachinePolicyTest, PolicyValuesWinOverSettingsAndLeaveTheFileAlone) {
  const std::wstring key = ScratchPolicyKey();
  // Six values are written and two have the wrong registry type, so 6 - 2 = 4 are expected to be
  // kept.
  ASSERT_TRUE(WriteStringAt(key, L"DefinitionsServer", L"https://updates.example.org/"));
  ASSERT_TRUE(WriteDwordAt(key, L"VirusTotalUpload", 1));
  ASSERT_TRUE(WriteDwordAt(key, L"ScanSoftness", 10));
  ASSERT_TRUE(WriteDwordAt(key, L"VirusTotalKeyType", 1));  // a number where text belongs
  ASSERT_TRUE(WriteStringAt(key, L"ScanMalware", L"0"));    // text where a number belongs
  ASSERT_TRUE(WriteDwordAt(key, L"ScanAllUsers", 0));
  const MachinePolicy policy = ReadMachinePolicy(key);
  EXPECT_EQ(policy.values.size(), 4u);
  EXPECT_FALSE(IsManaged(policy, kPolicyVirusTotalKeyType));
  EXPECT_FALSE(IsManaged(policy, kPolicyScanMalware));

  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  const std::wstring path = std::wstring(folder) + L"tavrin-policy-" + std::to_wstring(GetCurrentProcessId()) + L".ini";
  IniDocument file;
  LoadSettings(file, path);
  IniDocument managed;
  // Fills managed from file and policy; file itself is checked afterwards to be unchanged.
  EffectiveSettings(file, policy, managed);

  EXPECT_EQ(DefinitionsServer(managed), L"https://updates.example.org");
  const VirusTotalSettings vt = ReadVirusTotalSettings(managed);
  EXPECT_TRUE(vt.upload);
  // Still "personal" from the file, because the policy's DWORD for a text setting was dropped.
  EXPECT_TRUE(vt.personalKey);  // the policy's number was not taken
  EXPECT_EQ(vt.apiKey.size(), 64u);
  EXPECT_EQ(StoredDetectionLevel(managed), DetectionLevel::Aggressive);

  EXPECT_EQ(DefinitionsServer(file), L"http://127.0.0.1:9/own");
  EXPECT_FALSE(ReadVirusTotalSettings(file).upload);
  EXPECT_EQ(StoredDetectionLevel(file), DetectionLevel::Soft);
  DeleteFileW(path.c_str());

  // Over the command line too: /Soft asked, the policy says Aggressive and
  // the current user only; the malware scan stays as asked.
  StartOptions start = ParseStartOptions({L"/Soft", L"/NoMalware"}, SW_SHOWNORMAL);
  // The policy's ScanSoftness 10 replaces /Soft, and ScanAllUsers 0 sets the current user only;
  // ScanMalware was rejected as text, so /NoMalware stands.
  ApplyMachinePolicy(policy, start);
  ASSERT_TRUE(start.detectionLevel.has_value());
  EXPECT_EQ(*start.detectionLevel, DetectionLevel::Aggressive);
  EXPECT_TRUE(start.currentUserOnly);
  EXPECT_TRUE(start.noMalware);
}

TEST_F(MachinePolicyTest, NoPolicyKeyChangesNothing) {
  // A key that does not exist gives an empty policy rather than an error.
  const MachinePolicy policy = ReadMachinePolicy(ScratchPolicyKey() + L"\\Missing");
  EXPECT_TRUE(policy.values.empty());
  StartOptions start = ParseStartOptions({L"/CUOnly"}, SW_SHOWNORMAL);
  ApplyMachinePolicy(policy, start);
  EXPECT_TRUE(start.currentUserOnly);
  EXPECT_FALSE(start.detectionLevel.has_value());
}

// The templates an administrator loads into Group Policy must name the
// values, their key and their types as the program reads them, and every
// text they refer to must be in the language file.
std::wstring SourceFile(const char* relative) {
  // Widens each char on its own, so only ASCII source paths come through unchanged; forward
  // slashes become backslashes.
  std::wstring path = L"Z:";
  for (char c : std::string(TAVRIN_SOURCE_DIR) + "/" + relative) path += c == '/' ? L'\\' : wchar_t(c);
  return path;
}

struct Dom {
  ComPtr<IXMLDOMDocument2> document;
  bool Load(const std::wstring& path) {
    CLSID parser{};
    // If either the ProgID lookup or the creation fails, document stays null and false is
    // returned.
    if (FAILED(CLSIDFromProgID(L"Msxml2.DOMDocument.3.0", &parser)) ||
        FAILED(CoCreateInstance(parser, nullptr, CLSCTX_INPROC_SERVER, kIidDomDocument2,
                                reinterpret_cast<void**>(document.Put()))))
      return false;
    // Synchronous loading, so loaded holds the final result when load returns.
    document->put_async(VARIANT_FALSE);
    // MSXML 3 selects with its older pattern language unless told.
    VARIANT language{};
    language.vt = VT_BSTR;
    language.bstrVal = SysAllocString(L"XPath");
    BSTR property = SysAllocString(L"SelectionLanguage");
    document->setProperty(property, language);
    SysFreeString(property);
    VariantClear(&language);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    VARIANT file{};
    file.vt = VT_BSTR;
    file.bstrVal = SysAllocString(path.c_str());
    const HRESULT hr = document->load(file, &loaded);
    VariantClear(&file);
    // A document that does not parse can still return a success code, so loaded is checked as
    // well.
    return SUCCEEDED(hr) && loaded == VARIANT_TRUE;
  }
  // Every node the XPath expression selects.
  std::vector<ComPtr<IXMLDOMNode>> Select(const wchar_t* xpath) {
    std::vector<ComPtr<IXMLDOMNode>> nodes;
    ComPtr<IXMLDOMNodeList> list;
    BSTR query = SysAllocString(xpath);
    const HRESULT hr = document->selectNodes(query, list.Put());
    SysFreeString(query);
    if (FAILED(hr) || !list) return nodes;
    for (;;) {
      ComPtr<IXMLDOMNode> node;
      // nextNode returns S_FALSE with no node at the end of the list; anything other than S_OK
      // ends the loop.
      if (list->nextNode(node.Put()) != S_OK || !node) break;
      nodes.push_back(std::move(node));
    }
    return nodes;
  }
};

std::wstring Attribute(IXMLDOMNode* node, const wchar_t* name) {
  ComPtr<IXMLDOMNamedNodeMap> attributes;
  if (FAILED(node->get_attributes(attributes.Put())) || !attributes) return {};
  ComPtr<IXMLDOMNode> attribute;
  BSTR bname = SysAllocString(name);
  const HRESULT hr = attributes->getNamedItem(bname, attribute.Put());
  SysFreeString(bname);
  // getNamedItem gives S_FALSE when the attribute is absent; a missing attribute and an empty one
  // both come back as an empty string.
  if (hr != S_OK || !attribute) return {};
  BSTR text = nullptr;
  attribute->get_text(&text);
  std::wstring value = text ? text : L"";
  SysFreeString(text);
  return value;
}

std::wstring NodeName(IXMLDOMNode* node) {
  BSTR name = nullptr;
  // The base name has no namespace prefix, so "text" and "enum" match however the ADMX prefixes
  // its elements.
  node->get_baseName(&name);
  std::wstring value = name ? name : L"";
  SysFreeString(name);
  return value;
}

// A value's type as the template writes it: a text box or a list of
// strings makes REG_SZ, decimals make REG_DWORD.
PolicyType TemplateType(IXMLDOMNode* node) {
  const std::wstring kind = NodeName(node);
  if (kind == L"text") return PolicyType::Text;
  if (kind == L"enum") {
    ComPtr<IXMLDOMNode> value;
    // An enum whose items hold a string element is REG_SZ; one whose items hold only decimals is
    // REG_DWORD.
    BSTR query = SysAllocString(L".//*[local-name()='string']");
    node->selectSingleNode(query, value.Put());
    SysFreeString(query);
    return value ? PolicyType::Text : PolicyType::Number;
  }
  return PolicyType::Number;  // a policy's own enabled and disabled decimals
}

TEST(PolicyTemplates, AdmxNamesEveryValueTheProgramReadsWithItsKeyAndType) {
  // COM must be initialised before Dom creates the parser; the inner block releases every ComPtr
  // before CoUninitialize.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    Dom admx;
    ASSERT_TRUE(admx.Load(SourceFile("packaging/policy/tavrin.admx"))) << "not well-formed";
    std::map<std::wstring, PolicyType> described;
    // Every element with a valueName attribute. A name seen twice is reported, and the later type
    // overwrites the first in the map.
    for (auto& node : admx.Select(L"//*[@valueName]")) {
      const std::wstring name = Attribute(node.Get(), L"valueName");
      EXPECT_FALSE(described.count(name)) << "twice: " << std::string(name.begin(), name.end());
      described[name] = TemplateType(node.Get());
    }
    std::map<std::wstring, PolicyType> read;
    for (const ManagedSetting& setting : kManagedSettings) read[setting.valueName] = setting.type;
    // Comparing whole maps requires the same names with the same types, with no extra entry on
    // either side.
    EXPECT_EQ(described, read);
    const auto policies = admx.Select(L"//*[local-name()='policy']");
    EXPECT_EQ(policies.size(), std::size(kManagedSettings));
    for (auto& policy : policies) {
      EXPECT_EQ(L"HKLM64\\" + Attribute(policy.Get(), L"key"), std::wstring(kPolicyKey));
      EXPECT_EQ(Attribute(policy.Get(), L"class"), L"Machine");
    }

    Dom adml;
    ASSERT_TRUE(adml.Load(SourceFile("packaging/policy/en-US/tavrin.adml"))) << "not well-formed";
    std::set<std::wstring> strings, presentations;
    for (auto& node : adml.Select(L"//*[local-name()='string']")) strings.insert(Attribute(node.Get(), L"id"));
    for (auto& node : adml.Select(L"//*[local-name()='presentation']"))
      presentations.insert(Attribute(node.Get(), L"id"));
    int references = 0;
    for (auto& node : admx.Select(L"//@*")) {
      BSTR text = nullptr;
      node->get_text(&text);
      const std::wstring value = text ? text : L"";
      SysFreeString(text);
      for (const auto& [prefix, table] : {std::pair{std::wstring(L"$(string."), &strings},
                                          std::pair{std::wstring(L"$(presentation."), &presentations}}) {
        // rfind(prefix, 0) tests for the prefix at the start; an empty value fails it before
        // back() is reached.
        if (value.rfind(prefix, 0) != 0 || value.back() != L')') continue;
        ++references;
        // For "$(string.Upload)", 16 characters long with a 9-character prefix, substr(9, 16 - 9 -
        // 1) gives "Upload".
        const std::wstring id = value.substr(prefix.size(), value.size() - prefix.size() - 1);
        EXPECT_TRUE(table->count(id)) << "missing in the ADML: " << std::string(id.begin(), id.end());
      }
    }
    // With N managed settings, at least 2N + 1 references must be found, so a scan that matched
    // nothing cannot pass.
    EXPECT_GT(references, int(2 * std::size(kManagedSettings)));
  }
  CoUninitialize();
}

}  // namespace
}  // namespace tavrin
