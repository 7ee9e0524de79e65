#pragma once
// Where the maker's web service is: one base address, from the environment variable MENDRIX_SERVICE_URL when
// it is set, else from the REG_SZ value ServiceURL of the product key under HKEY_LOCAL_MACHINE. There is no
// built-in address: without one the program makes no request at all and every feature takes its
// "cannot connect" path, and says so: ServiceFailureText. Every request starts at this address, so the HTTP
// layer's rule that a redirect keeps its request's scheme, host and port keeps it within the service; the
// download queue, whose files the service's replies name, holds its redirects to this address explicitly.
#include <string>

// The base address without a trailing slash; empty when none is configured or the one configured is not an
// http or https address.
std::wstring GetServiceBaseUrl();
// The base address followed by path ("/fapi/searchfile.php?..."); empty when no service is configured.
std::wstring MakeServiceUrl(const std::wstring& path);

// The text of a failed request to the web service: the language's "no web service is configured" when none is
// (no connection was ever tried, so a connection hint would be untrue), else the text of failureKey.
std::wstring ServiceFailureText(const wchar_t* failureKey);
