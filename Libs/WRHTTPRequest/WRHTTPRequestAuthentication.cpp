// WRHTTPRequest's answers to server (401) and proxy (407) challenges: where credentials come
// from (the URL, the request, the session stores, the credential storage, whoever is asked), how
// they are put on the request message, and the errors of a request that cannot authenticate.
#include <algorithm>

#include "Libs/WRHTTPRequest/WRAuthenticationDialog.h"
#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestShared.h"
#include "cfnetwork/HTTPAuthentication.h"
#include "cfnetwork/HTTPMessage.h"
#include "cfnetwork/NetworkErrors.h"
#include "cfnetwork/ReadStream.h"
#include "cfnetwork/StreamProperties.h"
#include "foundation/Perform.h"
#include "foundation/Thread.h"
#include "foundation/URLCredential.h"
#include "foundation/URLCredentialStorage.h"
#include "foundation/URLProtectionSpace.h"

namespace {

using Method = WRHTTPRequestDelegate::Method;
using wrhttp::makeError;
using wrhttp::sharedNetworkState;

// Messages for the internal errors raised while answering a challenge: one when no authentication
// object can be built from the response, one each when a server or a proxy credential dictionary
// will not go onto the message.
const char* const kNoAuthenticationObject =
    "Failed to get authentication object from response headers";
const char* const kCannotApplyCredentials = "Failed to apply credentials to request";
const char* const kCannotApplyProxyCredentials = "Failed to apply proxy credentials to request";

// Builds the storage key for a server: host, port, protocol and realm, with the default
// authentication method, so saving, reading and removing for the same four values address the same
// entry.
ns::URLProtectionSpace serverSpace(const std::string& host, int port, const std::string& protocol,
                                   const std::optional<std::string>& realm)
{
    return ns::URLProtectionSpace(host, port, protocol, realm, ns::kURLAuthenticationMethodDefault);
}

// Builds the storage key for a proxy; it has no protocol argument and always uses the HTTP proxy
// type, so every proxy lookup for the same host, port and realm hits the same entry.
ns::URLProtectionSpace proxySpace(const std::string& host, int port,
                                  const std::optional<std::string>& realm)
{
    return ns::URLProtectionSpace::proxySpace(host, port, ns::kURLProtectionSpaceHTTPProxy, realm,
                                              ns::kURLAuthenticationMethodDefault);
}

// Returns nullopt for an absent key instead of reading a missing entry, so callers can tell "no
// user name" apart from a present value.
std::optional<std::string> text(const ns::Dictionary& dictionary, const char* key)
{
    if (!dictionary.contains(key))
        return std::nullopt;
    return dictionary[key].stringValue();
}

// A user name "domain\name" made of exactly two parts: the domain and the name.
std::optional<std::pair<std::string, std::string>> splitDomain(const std::string& user)
{
    // Example: "CORP\alice" gives ("CORP", "alice"); "alice" has no backslash and "a\b\c" has a
    // second one, so both give nullopt.
    auto slash = user.find('\\');
    if (slash == std::string::npos || user.find('\\', slash + 1) != std::string::npos)
        return std::nullopt;
    return std::pair(user.substr(0, slash), user.substr(slash + 1));
}

// Packs the name, the password and an optional account domain under the keys the authentication
// layer reads; the domain key is set only when a domain is given, even an empty one.
WRHTTPRequest::Credentials makeCredentials(std::string user, std::string password,
                                           std::optional<std::string> domain)
{
    auto credentials = std::make_shared<ns::Dictionary>();
    credentials->set(cf::kHTTPAuthenticationUsername, std::move(user));
    credentials->set(cf::kHTTPAuthenticationPassword, std::move(password));
    if (domain)
        credentials->set(cf::kHTTPAuthenticationAccountDomain, std::move(*domain));
    return credentials;
}

// True only for an HTTP stream error that reports a bad user name or a bad password; a missing
// error or any other domain or code gives false.
bool isBadCredentialsError(const std::optional<ns::Error>& error)
{
    return error && error->domain() == cf::kStreamErrorDomainHTTP &&
           (error->code() == cf::HTTPStreamErrorCode::kAuthenticationBadUserName ||
            error->code() == cf::HTTPStreamErrorCode::kAuthenticationBadPassword);
}

// Stores one entry under the shared session lock, first dropping entries that hold the same
// credentials pointer, so a pointer appears at most once and the newest entry sits last.
void storeEntry(std::vector<WRHTTPRequest::SessionCredentials>& store,
                WRHTTPRequest::SessionCredentials entry)
{
    std::lock_guard guard(sharedNetworkState().sessionCredentialsLock);
    // Compares the shared pointers, not the dictionaries, so two equal dictionaries built
    // separately both stay in the store.
    std::erase_if(store, [&](const auto& held) { return held.credentials == entry.credentials; });
    store.push_back(std::move(entry));
}

// A null credentials pointer matches nothing and is ignored before the lock is taken.
void removeEntry(std::vector<WRHTTPRequest::SessionCredentials>& store,
                 const WRHTTPRequest::Credentials& credentials)
{
    if (!credentials)
        return;
    std::lock_guard guard(sharedNetworkState().sessionCredentialsLock);
    // Erases only the first entry with this pointer; for entries added through storeEntry there is
    // at most one.
    auto found = std::find_if(store.begin(), store.end(),
                              [&](const auto& held) { return held.credentials == credentials; });
    if (found != store.end())
        store.erase(found);
}

} // namespace

// MARK: Session stores

std::vector<WRHTTPRequest::SessionCredentials> WRHTTPRequest::sessionCredentialsStore()
{
    // Returns a copy taken under the lock, so callers can walk it while other threads store or
    // remove entries.
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.sessionCredentialsLock);
    return state.sessionCredentials;
}

std::vector<WRHTTPRequest::SessionCredentials> WRHTTPRequest::sessionProxyCredentialsStore()
{
    auto& state = sharedNetworkState();
    std::lock_guard guard(state.sessionCredentialsLock);
    return state.sessionProxyCredentials;
}

void WRHTTPRequest::storeAuthenticationCredentialsInSessionStore(SessionCredentials entry)
{
    storeEntry(sharedNetworkState().sessionCredentials, std::move(entry));
}

void WRHTTPRequest::storeProxyAuthenticationCredentialsInSessionStore(SessionCredentials entry)
{
    storeEntry(sharedNetworkState().sessionProxyCredentials, std::move(entry));
}

void WRHTTPRequest::removeAuthenticationCredentialsFromSessionStore(const Credentials& credentials)
{
    removeEntry(sharedNetworkState().sessionCredentials, credentials);
}

void WRHTTPRequest::removeProxyAuthenticationCredentialsFromSessionStore(
    const Credentials& credentials)
{
    removeEntry(sharedNetworkState().sessionProxyCredentials, credentials);
}

// MARK: The credential storage

void WRHTTPRequest::saveCredentials(const ns::URLCredential& credentials,
                                    const std::string& forHost, int port,
                                    const std::string& protocol,
                                    const std::optional<std::string>& realm)
{
    ns::URLCredentialStorage::sharedCredentialStorage().setDefaultCredential(
        credentials, serverSpace(forHost, port, protocol, realm));
}

void WRHTTPRequest::saveCredentialsForProxy(const ns::URLCredential& credentials,
                                            const std::string& host, int port,
                                            const std::optional<std::string>& realm)
{
    ns::URLCredentialStorage::sharedCredentialStorage().setDefaultCredential(
        credentials, proxySpace(host, port, realm));
}

std::optional<ns::URLCredential>
WRHTTPRequest::savedCredentialsForHost(const std::string& host, int port,
                                       const std::string& protocol,
                                       const std::optional<std::string>& realm)
{
    // Reads the default credential for the server key; with no URL port the callers pass 0, so
    // such credentials are kept apart from ones saved under an explicit port.
    return ns::URLCredentialStorage::sharedCredentialStorage().defaultCredentialForProtectionSpace(
        serverSpace(host, port, protocol, realm));
}

// The protocol argument is ignored: proxy entries are keyed by host, port and realm only.
std::optional<ns::URLCredential>
WRHTTPRequest::savedCredentialsForProxy(const std::string& host, int port, const std::string&,
                                        const std::optional<std::string>& realm)
{
    return ns::URLCredentialStorage::sharedCredentialStorage().defaultCredentialForProtectionSpace(
        proxySpace(host, port, realm));
}

void WRHTTPRequest::removeCredentialsForHost(const std::string& host, int port,
                                             const std::string& protocol,
                                             const std::optional<std::string>& realm)
{
    auto& storage = ns::URLCredentialStorage::sharedCredentialStorage();
    auto space = serverSpace(host, port, protocol, realm);
    // Removes only the default credential for the key; with none saved this does nothing.
    if (auto credential = storage.defaultCredentialForProtectionSpace(space))
        storage.removeCredential(*credential, space);
}

void WRHTTPRequest::removeCredentialsForProxy(const std::string& host, int port,
                                              const std::optional<std::string>& realm)
{
    auto& storage = ns::URLCredentialStorage::sharedCredentialStorage();
    auto space = proxySpace(host, port, realm);
    if (auto credential = storage.defaultCredentialForProtectionSpace(space))
        storage.removeCredential(*credential, space);
}

void WRHTTPRequest::saveCredentialsToKeychain(const ns::Dictionary& credentials)
{
    std::lock_guard guard(m_lock);
    // Without a URL or a host there is no key to save under, so nothing is saved.
    if (!m_url || !m_url->host())
        return;
    // A missing name or password is saved as an empty string, with permanent persistence.
    ns::URLCredential credential(text(credentials, cf::kHTTPAuthenticationUsername).value_or(""),
                                 text(credentials, cf::kHTTPAuthenticationPassword).value_or(""),
                                 ns::URLCredentialPersistence::Permanent);
    saveCredentials(credential, *m_url->host(), m_url->port().value_or(0), m_url->scheme(),
                    m_authenticationRealm);
}

void WRHTTPRequest::saveProxyCredentialsToKeychain(const ns::Dictionary& credentials)
{
    std::lock_guard guard(m_lock);
    // Unlike the server variant, no URL is needed: the proxy host, port and realm form the key.
    ns::URLCredential credential(text(credentials, cf::kHTTPAuthenticationUsername).value_or(""),
                                 text(credentials, cf::kHTTPAuthenticationPassword).value_or(""),
                                 ns::URLCredentialPersistence::Permanent);
    saveCredentialsForProxy(credential, m_proxyHost, m_proxyPort, m_proxyAuthenticationRealm);
}

// MARK: Before a challenge

void WRHTTPRequest::addBasicAuthenticationHeaderWithUsername(const std::string& username,
                                                             const std::string& andPassword)
{
    std::lock_guard guard(m_lock);
    // The header value is "Basic " followed by base64forData of "name:password", and the scheme is
    // recorded as Basic so later steps treat the request as already using it.
    addRequestHeader("Authorization",
                     "Basic " + base64forData(ns::Data::fromString(username + ":" + andPassword)));
    m_authenticationScheme = cf::kHTTPAuthenticationSchemeBasic;
}

void WRHTTPRequest::applyAuthorizationHeader()
{
    std::lock_guard guard(m_lock);
    // Runs only when credentials are to be sent before any challenge; otherwise nothing is added.
    if (!m_shouldPresentCredentialsBeforeChallenge)
        return;
    // An Authorization header already on the request is left alone, so a caller's own header wins
    // over stored credentials.
    if (!m_requestHeaders || !m_requestHeaders->contains("Authorization")) {
        // Explicit name and password are used directly only when the scheme is already Basic;
        // otherwise the session store is consulted.
        if (m_username && m_password &&
            m_authenticationScheme == cf::kHTTPAuthenticationSchemeBasic) {
            addBasicAuthenticationHeaderWithUsername(*m_username, *m_password);
        } else if (m_useSessionPersistence) {
            if (auto entry = findSessionAuthenticationCredentials()) {
                // An entry holding an authentication object is applied through it and its scheme
                // adopted; if applying fails the entry is dropped so it is not tried again.
                if (entry->authentication) {
                    if (m_request && m_request->applyCredentialDictionary(entry->authentication,
                                                                          *entry->credentials))
                        m_authenticationScheme = entry->authenticationScheme;
                    else
                        removeAuthenticationCredentialsFromSessionStore(entry->credentials);
                } else {
                    // An entry without an authentication object falls back to a Basic header built
                    // from its name and password.
                    addBasicAuthenticationHeaderWithUsername(
                        text(*entry->credentials, cf::kHTTPAuthenticationUsername).value_or(""),
                        text(*entry->credentials, cf::kHTTPAuthenticationPassword).value_or(""));
                }
            }
        }
    }
    // Proxy credentials are applied whether or not a server Authorization header was present; a
    // failed apply removes that proxy entry.
    if (m_useSessionPersistence) {
        if (auto entry = findSessionProxyAuthenticationCredentials()) {
            if (!m_request ||
                !m_request->applyCredentialDictionary(entry->authentication, *entry->credentials))
                removeProxyAuthenticationCredentialsFromSessionStore(entry->credentials);
        }
    }
}

// MARK: Finding credentials

WRHTTPRequest::Credentials WRHTTPRequest::findCredentials()
{
    // Sources are tried in order: the URL's user and password, the main request's, this request's
    // own, then the credential storage; a source counts only when it gives both name and password.
    std::lock_guard guard(m_lock);
    std::optional<std::string> user;
    std::optional<std::string> password;
    if (m_url && m_url->user() && m_url->password()) {
        user = m_url->user();
        password = m_url->password();
    }
    if (!user || !password) {
        // The main request is held weakly; once it is gone its credentials are simply skipped.
        auto main = m_mainRequest.lock();
        auto mainUser = main ? main->username() : std::nullopt;
        auto mainPassword = main ? main->password() : std::nullopt;
        if (mainUser && mainPassword) {
            user = mainUser;
            password = mainPassword;
        } else if (m_username && m_password) {
            user = m_username;
            password = m_password;
        }
    }
    // The credential storage is read only with keychain persistence on and a URL host, keyed by
    // host, port (0 when absent), scheme and realm.
    if ((!user || !password) && m_useKeychainPersistence && m_url && m_url->host()) {
        if (auto saved = savedCredentialsForHost(*m_url->host(), m_url->port().value_or(0),
                                                 m_url->scheme(), m_authenticationRealm)) {
            user = saved->user();
            password = saved->password();
        }
    }
    if (!user || !password)
        return nullptr;
    std::optional<std::string> domain;
    // A domain is added only when the authentication object needs one: a non-empty m_domain wins,
    // else a "DOMAIN\name" user is split (user "CORP\alice" sends domain "CORP" and name "alice"),
    // else the domain is empty.
    if (m_requestAuthentication && m_requestAuthentication->requiresAccountDomain()) {
        if (m_domain && !m_domain->empty()) {
            domain = m_domain;
        } else if (auto split = splitDomain(*user)) {
            domain = split->first;
            user = split->second;
        } else {
            domain = "";
        }
    }
    return makeCredentials(std::move(*user), std::move(*password), std::move(domain));
}

WRHTTPRequest::Credentials WRHTTPRequest::findProxyCredentials()
{
    // Proxy sources in order: the main request's proxy credentials, this request's proxy
    // credentials, the server credentials when the proxy scheme is NTLM, then the stored proxy
    // credential.
    std::lock_guard guard(m_lock);
    std::optional<std::string> user;
    std::optional<std::string> password;
    auto main = m_mainRequest.lock();
    auto mainUser = main ? main->proxyUsername() : std::nullopt;
    auto mainPassword = main ? main->proxyPassword() : std::nullopt;
    if (mainUser && mainPassword) {
        user = mainUser;
        password = mainPassword;
    } else if (m_proxyUsername && m_proxyPassword) {
        user = m_proxyUsername;
        password = m_proxyPassword;
    }
    if ((!user || !password) && m_proxyAuthenticationScheme == cf::kHTTPAuthenticationSchemeNTLM &&
        m_username && m_password) {
        user = m_username;
        password = m_password;
    }
    // The stored proxy credential is read without checking keychain persistence, unlike the server
    // lookup.
    if (!user || !password) {
        if (auto saved = savedCredentialsForProxy(m_proxyHost, m_proxyPort,
                                                  m_url ? m_url->scheme() : std::string(),
                                                  m_proxyAuthenticationRealm)) {
            user = saved->user();
            password = saved->password();
        }
    }
    if (!user || !password)
        return nullptr;
    std::optional<std::string> domain;
    if (m_proxyAuthentication && m_proxyAuthentication->requiresAccountDomain()) {
        if (m_proxyDomain && !m_proxyDomain->empty()) {
            domain = m_proxyDomain;
        } else if (auto split = splitDomain(*user)) {
            domain = split->first;
            user = split->second;
        } else {
            // With no proxy domain and no backslash in the name, the server domain is used, or
            // empty when there is none.
            domain = m_domain.value_or("");
        }
    }
    return makeCredentials(std::move(*user), std::move(*password), std::move(domain));
}

std::optional<WRHTTPRequest::SessionCredentials>
WRHTTPRequest::findSessionAuthenticationCredentials()
{
    // Without a URL nothing can match. m_lock is taken before the session lock, the same order
    // used wherever both are held.
    std::lock_guard guard(m_lock);
    if (!m_url)
        return std::nullopt;
    auto& state = sharedNetworkState();
    std::lock_guard store(state.sessionCredentialsLock);
    const SessionCredentials* closeMatch = nullptr;
    for (const auto& entry : state.sessionCredentials) {
        // An entry with exactly this URL is returned at once; otherwise the first entry on the
        // same host, scheme and port that passes the filters below is kept as a fallback.
        bool exact = entry.url && *entry.url == *m_url;
        if (!exact) {
            if (closeMatch || !entry.url)
                continue;
            bool sameServer = entry.url->host() == m_url->host() &&
                              entry.url->scheme() == m_url->scheme() &&
                              entry.url->port() == m_url->port();
            if (!sameServer)
                continue;
        }
        // Realms filter only when both sides have one; a missing realm on either side matches any.
        if (m_authenticationRealm && entry.authenticationRealm &&
            *m_authenticationRealm != *entry.authenticationRealm)
            continue;
        // When this request carries its own name and password, only an entry with exactly those is
        // accepted, so stored credentials never replace explicit ones.
        if (m_username && m_password &&
            (text(*entry.credentials, cf::kHTTPAuthenticationUsername) != m_username ||
             text(*entry.credentials, cf::kHTTPAuthenticationPassword) != m_password))
            continue;
        if (exact)
            return entry;
        closeMatch = &entry;
    }
    if (closeMatch)
        return *closeMatch;
    return std::nullopt;
}

std::optional<WRHTTPRequest::SessionCredentials>
WRHTTPRequest::findSessionProxyAuthenticationCredentials()
{
    std::lock_guard guard(m_lock);
    auto& state = sharedNetworkState();
    std::lock_guard store(state.sessionCredentialsLock);
    // Proxy entries match on proxy host and port alone; the first one wins.
    for (const auto& entry : state.sessionProxyCredentials) {
        if (entry.host == m_proxyHost && entry.port == m_proxyPort)
            return entry;
    }
    return std::nullopt;
}

// MARK: Applying credentials

bool WRHTTPRequest::applyCredentials(const Credentials& credentials)
{
    std::lock_guard guard(m_lock);
    // The count grows on every call, even when the checks below refuse, and the NTLM step of the
    // challenge answer relies on this count.
    ++m_authenticationRetryCount;
    if (!credentials || !m_requestAuthentication || !m_request)
        return false;
    // A dictionary the message will not take is dropped from the session store so it is not
    // offered again.
    if (!m_request->applyCredentialDictionary(m_requestAuthentication, *credentials)) {
        removeAuthenticationCredentialsFromSessionStore(credentials);
        return false;
    }
    // Only credentials that went onto the message are saved: to the credential storage, then as a
    // session entry keyed by URL and realm.
    if (m_useKeychainPersistence)
        saveCredentialsToKeychain(*credentials);
    if (m_useSessionPersistence) {
        SessionCredentials entry;
        entry.credentials = credentials;
        entry.authentication = m_requestAuthentication;
        entry.authenticationScheme = m_authenticationScheme.value_or("");
        entry.authenticationRealm = m_authenticationRealm;
        entry.url = m_url;
        storeAuthenticationCredentialsInSessionStore(std::move(entry));
    }
    // Remembered so the next challenge can resend them, or drop them if the server rejects them.
    m_requestCredentials = credentials;
    return true;
}

bool WRHTTPRequest::applyProxyCredentials(const Credentials& credentials)
{
    std::lock_guard guard(m_lock);
    // Same steps as for a server, with the proxy counter, object and store; the session entry is
    // keyed by proxy host and port instead of URL.
    ++m_proxyAuthenticationRetryCount;
    if (!credentials || !m_proxyAuthentication || !m_request)
        return false;
    if (!m_request->applyCredentialDictionary(m_proxyAuthentication, *credentials)) {
        removeProxyAuthenticationCredentialsFromSessionStore(credentials);
        return false;
    }
    if (m_useKeychainPersistence)
        saveProxyCredentialsToKeychain(*credentials);
    if (m_useSessionPersistence) {
        SessionCredentials entry;
        entry.credentials = credentials;
        entry.authentication = m_proxyAuthentication;
        entry.authenticationScheme = m_proxyAuthenticationScheme.value_or("");
        entry.host = m_proxyHost;
        entry.port = m_proxyPort;
        storeProxyAuthenticationCredentialsInSessionStore(std::move(entry));
    }
    m_proxyCredentials = credentials;
    return true;
}

// MARK: Asking someone

namespace {} // namespace

std::shared_ptr<WRHTTPRequestDelegate> WRHTTPRequest::askedParty() const
{
    std::lock_guard guard(m_lock);
    // After the listeners are cleared nobody is asked, not even the queue.
    if (m_listenersCleared)
        return nullptr;
    if (auto delegate = m_delegate.lock())
        return delegate;
    // With no live delegate the queue, if any, is the one asked.
    return m_queue;
}

bool WRHTTPRequest::willAskDelegateForCredentials()
{
    std::lock_guard guard(m_lock);
    // A synchronous request never asks, since no answer could arrive while it blocks.
    if (m_isSynchronous)
        return false;
    auto asked = askedParty();
    if ((asked && asked->respondsTo(Method::AuthenticationNeeded)) || authenticationNeededBlock()) {
        // The question is posted to the main thread without waiting; self() keeps the request
        // alive until it runs, and true means only that it was posted.
        ns::performOnMainThread([request = self()] { request->askDelegateForCredentials(); },
                                ns::WaitUntilDone::No);
        return true;
    }
    return false;
}

bool WRHTTPRequest::willAskDelegateForProxyCredentials()
{
    std::lock_guard guard(m_lock);
    if (m_isSynchronous)
        return false;
    auto asked = askedParty();
    if ((asked && asked->respondsTo(Method::ProxyAuthenticationNeeded)) ||
        proxyAuthenticationNeededBlock()) {
        ns::performOnMainThread([request = self()] { request->askDelegateForProxyCredentials(); },
                                ns::WaitUntilDone::No);
        return true;
    }
    return false;
}

void WRHTTPRequest::askDelegateForCredentials()
{
    // The delegate and the block are read under the lock but called after it is released, so they
    // can call back into the request.
    std::shared_ptr<WRHTTPRequestDelegate> asked;
    Block block;
    {
        std::lock_guard guard(m_lock);
        asked = askedParty();
        block = authenticationNeededBlock();
    }
    // The delegate is preferred, then the block, then the dialog; if none of them can answer,
    // authentication is cancelled.
    if (asked && asked->respondsTo(Method::AuthenticationNeeded))
        asked->authenticationNeededForRequest(*this);
    else if (block)
        block();
    else if (!m_listenersCleared && !showAuthenticationDialog())
        // The one to ask has gone since the question was posted: nobody will answer, and the
        // request, which has no time-out meanwhile, would hold its queue slot for ever.
        cancelAuthentication();
}

void WRHTTPRequest::askDelegateForProxyCredentials()
{
    std::shared_ptr<WRHTTPRequestDelegate> asked;
    Block block;
    {
        std::lock_guard guard(m_lock);
        asked = askedParty();
        block = proxyAuthenticationNeededBlock();
    }
    if (asked && asked->respondsTo(Method::ProxyAuthenticationNeeded))
        asked->proxyAuthenticationNeededForRequest(*this);
    else if (block)
        block();
    else if (!m_listenersCleared && !showProxyAuthenticationDialog())
        // As for a server's challenge: nobody is left to answer.
        cancelAuthentication();
}

bool WRHTTPRequest::showAuthenticationDialog()
{
    std::lock_guard guard(m_lock);
    // Refused for synchronous requests and when dialogs are turned off; true only means the dialog
    // was scheduled.
    if (m_isSynchronous || !m_shouldPresentAuthenticationDialog)
        return false;
    onMainThread([request = self()] {
        WRAuthenticationDialog::presentAuthenticationDialogForRequest(request);
    });
    return true;
}

bool WRHTTPRequest::showProxyAuthenticationDialog()
{
    std::lock_guard guard(m_lock);
    if (m_isSynchronous || !m_shouldPresentProxyAuthenticationDialog)
        return false;
    onMainThread([request = self()] {
        WRAuthenticationDialog::presentAuthenticationDialogForRequest(request);
    });
    return true;
}

void WRHTTPRequest::retryUsingSuppliedCredentials()
{
    auto request = self();
    // The answer is handled on the request's own thread, not the caller's.
    ns::performOnThread(
        threadForRequest(request),
        [request] {
            std::lock_guard guard(request->m_lock);
            // An answer counts only while the request waits for one: a second answer to the
            // same question (the request already went on with the first), or one after the
            // request was cancelled or ended, does nothing.
            if (request->m_awaiting != Awaiting::Credentials || request->m_cancelled ||
                request->m_error || request->m_finished)
                return;
            request->m_awaiting = Awaiting::Nothing;
            // With a message object the challenge is answered again; without one the request runs
            // main() from the start.
            if (request->m_request)
                request->attemptToApplyCredentialsAndResume();
            else
                request->main();
        },
        ns::WaitUntilDone::No);
}

void WRHTTPRequest::cancelAuthentication()
{
    // Refusal is moved to the request's thread like an answer, where failAuthentication checks it
    // still applies.
    auto request = self();
    ns::performOnThread(
        threadForRequest(request), [request] { request->failAuthentication(); },
        ns::WaitUntilDone::No);
}

void WRHTTPRequest::failAuthentication()
{
    // Holding a strong reference keeps the request alive while it fails, even if failing drops the
    // last outside reference.
    auto keepAlive = self();
    std::lock_guard guard(m_lock);
    // Refusing is an answer too: it counts only while the request waits for one.
    if (m_awaiting != Awaiting::Credentials || m_cancelled || m_error || m_finished)
        return;
    m_awaiting = Awaiting::Nothing;
    // The challenge's stream was kept for the answer: nothing more comes of it.
    cancelLoad();
    failWithError(wrhttp::authenticationError());
}

// MARK: Answering a challenge

void WRHTTPRequest::attemptToApplyCredentialsAndResume()
{
    // Holds the request alive for the whole answer and stops at once if it has already failed or
    // been cancelled.
    auto keepAlive = self();
    std::lock_guard guard(m_lock);
    if (m_error || m_cancelled)
        return;
    // The value 2 sends the answer down the proxy path; any other value answers the server
    // challenge.
    if (m_authenticationNeeded == 2) {
        attemptToApplyProxyCredentialsAndResume();
        return;
    }
    answerChallenge(false);
}

void WRHTTPRequest::attemptToApplyProxyCredentialsAndResume()
{
    auto keepAlive = self();
    std::lock_guard guard(m_lock);
    if (m_error || m_cancelled)
        return;
    answerChallenge(true);
}

// Callers hold m_lock; this does not take it. The references and lambdas below pick the server or
// proxy fields once, so the rest of the method serves both kinds of challenge.
void WRHTTPRequest::answerChallenge(bool proxy)
{
    auto& authentication = proxy ? m_proxyAuthentication : m_requestAuthentication;
    auto& scheme = proxy ? m_proxyAuthenticationScheme : m_authenticationScheme;
    auto& realm = proxy ? m_proxyAuthenticationRealm : m_authenticationRealm;
    auto& applied = proxy ? m_proxyCredentials : m_requestCredentials;
    int32_t& retries = proxy ? m_proxyAuthenticationRetryCount : m_authenticationRetryCount;
    auto apply = [&](const Credentials& credentials) {
        return proxy ? applyProxyCredentials(credentials) : applyCredentials(credentials);
    };
    auto findSession = [&] {
        return proxy ? findSessionProxyAuthenticationCredentials()
                     : findSessionAuthenticationCredentials();
    };
    auto removeFromSession = [&](const Credentials& credentials) {
        if (proxy)
            removeProxyAuthenticationCredentialsFromSessionStore(credentials);
        else
            removeAuthenticationCredentialsFromSessionStore(credentials);
    };
    // Hands the question over; true when someone will answer (the request then waits, its
    // time-out stopped, for retryUsingSuppliedCredentials or cancelAuthentication).
    auto askSomeone = [&] {
        m_lastActivityTime.reset();
        bool asked = proxy ? willAskDelegateForProxyCredentials() || showProxyAuthenticationDialog()
                           : willAskDelegateForCredentials() || showAuthenticationDialog();
        if (asked)
            m_awaiting = Awaiting::Credentials;
        return asked;
    };
    auto fail = [&](std::shared_ptr<const ns::Error> error) {
        cancelLoad();
        failWithError(std::move(error));
    };
    // Chosen here so the error names the kind of credentials that failed.
    const char* cannotApply = proxy ? kCannotApplyProxyCredentials : kCannotApplyCredentials;

    // Without an object from an earlier challenge, one is built from the response header of the
    // current read stream; with no stream or header the request fails.
    if (!authentication) {
        std::shared_ptr<cf::HTTPMessage> head;
        if (m_readStream)
            head = m_readStream->propertyForKey(cf::kStreamPropertyHTTPResponseHeader)
                       .asObjectOf<cf::HTTPMessage>();
        if (head)
            authentication = cf::HTTPAuthentication::createFromResponse(*head);
        if (!authentication) {
            fail(makeError(WRInternalErrorWhileApplyingCredentialsType, kNoAuthenticationObject));
            return;
        }
        scheme = authentication->method();
        // A new NTLM object starts a new handshake (after a refusal, with the credentials the
        // delegate or the dialog supplied): its legs are counted afresh, else its second leg
        // would be taken for a third challenge and never sent.
        if (scheme == cf::kHTTPAuthenticationSchemeNTLM)
            retries = 0;
    }
    // The realm is cleared and set again only for objects that need no account domain, so a
    // domain-based challenge leaves it empty.
    realm.reset();
    if (!authentication->requiresAccountDomain())
        realm = authentication->realm();

    std::optional<ns::Error> invalid;
    // An invalid object is dropped whatever the reason; only a bad name or password leads to
    // trying again, any other reason fails the request.
    if (!authentication->isValid(&invalid)) {
        authentication.reset();
        if (isBadCredentialsError(invalid)) {
            // Session lookups and the decision to ask happen under a lock shared by all requests;
            // the request's state is checked again once the lock is held.
            std::lock_guard asking(sharedNetworkState().delegateAuthenticationLock);
            // The rejected credentials leave the session store and the request, so the lookup
            // below cannot return them again.
            removeFromSession(applied);
            applied.reset();
            if (m_error || m_cancelled)
                return;
            if (m_useSessionPersistence) {
                if (auto entry = findSession(); entry && apply(entry->credentials)) {
                    startRequest();
                    return;
                }
            }
            if (askSomeone())
                return;
        }
        fail(wrhttp::authenticationError());
        return;
    }

    // The old stream is dropped before anything is reapplied and the request restarted, so the
    // fail paths below call failWithError alone.
    cancelLoad();
    if (applied) {
        const bool ntlm = scheme == cf::kHTTPAuthenticationSchemeNTLM;
        // NTLM trace: fresh object, counter 0; first apply makes it 1; second leg applies again,
        // 2; a third challenge finds 2, skips applying and fails with an authentication error.
        // Other schemes resend until applying fails.
        if (!(ntlm && retries > 1) && apply(applied)) {
            startRequest();
            return;
        }
        // The count 2 means the NTLM handshake was refused; anything else is a failure to apply.
        if (ntlm && retries == 2)
            failWithError(wrhttp::authenticationError());
        else
            failWithError(makeError(WRInternalErrorWhileApplyingCredentialsType, cannotApply));
        return;
    }
    // A challenge that asks for no credentials cannot be answered with any: rather than stop
    // with nothing left to restart or time it out, the request fails.
    if (!authentication->requiresUserNameAndPassword()) {
        failWithError(wrhttp::authenticationError());
        return;
    }
    std::lock_guard asking(sharedNetworkState().delegateAuthenticationLock);
    if (m_error || m_cancelled)
        return;
    if (m_useSessionPersistence) {
        if (auto entry = findSession(); entry && apply(entry->credentials)) {
            startRequest();
            return;
        }
    }
    // Session entries are tried first, then the other sources; credentials that are found but will
    // not apply fail the request rather than leading to a question.
    if (auto found = proxy ? findProxyCredentials() : findCredentials()) {
        if (apply(found))
            startRequest();
        else
            failWithError(makeError(WRInternalErrorWhileApplyingCredentialsType, cannotApply));
        return;
    }
    // When nobody can be asked, the request fails with an authentication error.
    if (askSomeone())
        return;
    failWithError(wrhttp::authenticationError());
}
