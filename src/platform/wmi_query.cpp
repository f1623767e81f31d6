/*
 * Wraps WMI for one-shot calls. Each public function opens its own COM scope and connects to the
 * namespace through Connect. When it needs rows, it runs a WQL query through Query and walks the
 * forward-only result one object at a time. Returned0 turns a method's out-parameters into success
 * or failure for both WmiCallOnEach and WmiCallStatic. Nothing is kept between calls: every
 * function connects afresh and releases everything when it returns.
 */
#include "platform/wmi_query.h"

#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>

#include "platform/com_ptr.h"
#include "platform/com_scope.h"

namespace tavrin {

namespace {

// Empty user, password and authority connect as the current caller. Success rests on ConnectServer
// alone, since CoSetProxyBlanket's result does not change the return value.
bool Connect(const std::wstring& space, ComPtr<IWbemServices>& services) {
  ComPtr<IWbemLocator> locator;
  if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                              locator.PutVoid())))
    return false;
  Bstr name(space.c_str());
  if (FAILED(locator->ConnectServer(name, nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.Put())))
    return false;
  // The blanket asks for call-level authentication with impersonation, so the provider acts with
  // the caller's identity on each call.
  CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                    RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  return true;
}

// The forward-only and return-immediately flags make the enumerator semi-synchronous: objects
// arrive as Next asks for them and cannot be read twice.
bool Query(IWbemServices* services, const std::wstring& query, ComPtr<IEnumWbemClassObject>& rows) {
  Bstr language(L"WQL");
  Bstr text(query.c_str());
  return SUCCEEDED(services->ExecQuery(language, text, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                       rows.Put()));
}

// "ReturnValue" of a method's out-parameters, 0 when it has none.
bool Returned0(IWbemClassObject* out) {
  if (!out) return true;
  VARIANT value;
  VariantInit(&value);
  bool zero = true;
  // A missing, null or empty ReturnValue stays zero. Any other value is coerced in place to a
  // 32-bit integer, and a value that cannot be coerced counts as non-zero.
  if (SUCCEEDED(out->Get(L"ReturnValue", 0, &value, nullptr, nullptr)) && value.vt != VT_NULL &&
      value.vt != VT_EMPTY) {
    zero = SUCCEEDED(VariantChangeType(&value, &value, 0, VT_I4)) && value.lVal == 0;
  }
  VariantClear(&value);
  return zero;
}

}  // namespace

int WmiQueryCount(const std::wstring& space, const std::wstring& query) {
  ComScope com;
  ComPtr<IWbemServices> services;
  ComPtr<IEnumWbemClassObject> rows;
  if (!Connect(space, services) || !Query(services.Get(), query, rows)) return -1;
  int count = 0;
  for (;;) {
    ComPtr<IWbemClassObject> row;
    ULONG returned = 0;
    // Next waits up to 10000 ms for one object. A failure, a timeout with no object, or the end of
    // the set all end the loop, so a query that breaks midway returns the rows seen so far rather
    // than -1.
    if (FAILED(rows->Next(10000, 1, row.Put(), &returned)) || returned == 0) return count;
    ++count;
  }
}

bool WmiObjectTexts(const std::wstring& space, const std::wstring& query, size_t limit,
                    std::vector<std::wstring>& texts) {
  texts.clear();
  ComScope com;
  ComPtr<IWbemServices> services;
  ComPtr<IEnumWbemClassObject> rows;
  if (!Connect(space, services) || !Query(services.Get(), query, rows)) return false;
  // Stops after `limit` objects. A limit of 0 still connects and queries but reads nothing, and
  // still returns true.
  while (texts.size() < limit) {
    ComPtr<IWbemClassObject> row;
    ULONG returned = 0;
    if (FAILED(rows->Next(10000, 1, row.Put(), &returned)) || returned == 0) break;
    BSTR text = nullptr;
    // The BSTR's own length is used, so the text is not cut at an embedded null. A text that could
    // not be fetched adds nothing, and freeing a null BSTR does nothing.
    if (SUCCEEDED(row->GetObjectText(0, &text)) && text) texts.emplace_back(text, SysStringLen(text));
    SysFreeString(text);
  }
  return true;
}

int WmiCallOnEach(const std::wstring& space, const std::wstring& query, const std::wstring& method) {
  ComScope com;
  ComPtr<IWbemServices> services;
  ComPtr<IEnumWbemClassObject> rows;
  if (!Connect(space, services) || !Query(services.Get(), query, rows)) return -1;
  int done = 0;
  Bstr methodName(method.c_str());
  for (;;) {
    ComPtr<IWbemClassObject> row;
    ULONG returned = 0;
    if (FAILED(rows->Next(10000, 1, row.Put(), &returned)) || returned == 0) return done;
    VARIANT path;
    VariantInit(&path);
    // The object's __PATH is the instance path ExecMethod needs. A row without a string path is
    // skipped and not counted.
    if (SUCCEEDED(row->Get(L"__PATH", 0, &path, nullptr, nullptr)) && path.vt == VT_BSTR) {
      ComPtr<IWbemClassObject> out;
      // A call counts only when ExecMethod succeeds and Returned0 reads a zero or absent
      // ReturnValue.
      if (SUCCEEDED(services->ExecMethod(path.bstrVal, methodName, 0, nullptr, nullptr, out.Put(), nullptr)) &&
          Returned0(out.Get()))
        ++done;
    }
    VariantClear(&path);
  }
}

bool WmiCallStatic(const std::wstring& space, const std::wstring& className, const std::wstring& method,
                   const std::wstring& argumentName, const std::wstring& argument) {
  ComScope com;
  ComPtr<IWbemServices> services;
  if (!Connect(space, services)) return false;
  Bstr classText(className.c_str());
  ComPtr<IWbemClassObject> classObject;
  // The class definition is fetched to get the method's in-parameter signature. SpawnInstance of
  // that signature gives the object that carries the single argument.
  if (FAILED(services->GetObject(classText, 0, nullptr, classObject.Put(), nullptr))) return false;
  ComPtr<IWbemClassObject> signature;
  // A method without in-parameters yields a null signature and is refused, since the argument
  // would have nowhere to go.
  if (FAILED(classObject->GetMethod(method.c_str(), 0, signature.Put(), nullptr)) || !signature) return false;
  ComPtr<IWbemClassObject> in;
  if (FAILED(signature->SpawnInstance(0, in.Put()))) return false;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(argument.c_str());
  const HRESULT put = in->Put(argumentName.c_str(), 0, &value, 0);
  // VariantClear frees the SysAllocString copy whether or not Put succeeded.
  VariantClear(&value);
  if (FAILED(put)) return false;
  Bstr methodName(method.c_str());
  ComPtr<IWbemClassObject> out;
  // The class name serves as the object path, which is how a static method is called.
  if (FAILED(services->ExecMethod(classText, methodName, 0, nullptr, in.Get(), out.Put(), nullptr))) return false;
  return Returned0(out.Get());
}

}  // namespace tavrin
