/*
 * Tests that the page import fetches https pages and follows redirect chains when params.ini sets
 * https=1, and that it refuses them with the existing error lines when the setting is absent or
 * off. initTestCase builds two certificate authorities in a temporary folder and issues each a
 * loopback certificate. It then starts one plain server and two https servers, whose routes model
 * single redirects, chains that switch scheme, counted hops, a loop, an ftp target and an
 * untrusted certificate. Each data-driven test first calls fetchText directly on an HttpClient and
 * compares the line the extraction would read. It then drives a shown main window through execute
 * and checks the link list and the message boxes. cleanup deletes params.ini after every row, so
 * each row starts with only the settings it writes itself.
 */
#include "FetchText.h"
#include "HttpClient.h"
#include "HttpFixture.h"
#include "LinkList.h"
#include "PageImport.h"
#include "ProfileReader.h"
#include "ProgramFolder.h"
#include "TestSupport.h"
#include "Umine.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

// The import of today's web: https pages and the redirects browsers follow,
// taken when params.ini turns them on and refused with a word of how when it
// does not. Each test makes its own certificate authorities; the client
// trusts the one it is told to, and the servers run on loopback.
namespace
{

// The default search markers; shippedSettingsTurnHttpsOn requires the shipped params.ini to carry
// exactly these.
const QString kStart = kDefaultSearchStart;
const QString kEnd = kDefaultSearchEnd;
// The links of the plain /ok page and of /hop/0, in page order; the upper-case extension is
// expected back exactly as the page sends it.
const QStringList kPageLinks{QStringLiteral("/p/1.jpg"), QStringLiteral("/p/2.JPG")};
// The single link served at /secure by either https server.
const QStringList kSecureLinks{QStringLiteral("/p/secure.jpg")};

// A certificate authority of the test's own, and the certificates it signs
// for 127.0.0.1, each written to a PEM file.
class TestAuthority
{
public:
    // Generates a P-256 key and fills a self-signed authority certificate whose issuer is its own
    // subject. It signs the certificate with the same key and writes it to <folder>/<name>-ca.pem
    // at once, so certificateFile() names an existing file as soon as construction ends.
    TestAuthority(const QString& folder, const QString& name)
        : m_folder(folder), m_name(name), m_key(EVP_EC_gen("P-256"), EVP_PKEY_free),
          m_certificate(X509_new(), X509_free)
    {
        fill(m_certificate.get(), m_key.get(), "Test authority", nullptr, true);
        X509_sign(m_certificate.get(), m_key.get(), EVP_sha256());
        write(m_certificate.get(), certificateFile());
    }

    // For the name "trusted" this is <folder>/trusted-ca.pem, the path trustingOptions hands to
    // the client.
    QString certificateFile() const { return m_folder + u'/' + m_name + QStringLiteral("-ca.pem"); }

    // A server certificate and its key, signed by this authority.
    std::pair<QString, QString> issueForLoopback(const QString& serverName)
    {
        // Each call makes a fresh key. The issuer name and authority key identifier come from
        // m_certificate, and the signature from m_key, so a client trusting this authority's PEM
        // accepts the result. For "secure" the files are secure.pem and secure-key.pem; the
        // in-memory objects are freed on return, and only the files remain for SSLServer to load.
        const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"),
                                                                      EVP_PKEY_free);
        const std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
        fill(certificate.get(), key.get(), "127.0.0.1", m_certificate.get(), false);
        X509_sign(certificate.get(), m_key.get(), EVP_sha256());
        const QString certificateFile = m_folder + u'/' + serverName + QStringLiteral(".pem");
        const QString keyFile = m_folder + u'/' + serverName + QStringLiteral("-key.pem");
        write(certificate.get(), certificateFile);
        // The key is written with no cipher and no passphrase, so the server can load it without a
        // password.
        BIO* out = BIO_new_file(QFile::encodeName(keyFile).constData(), "w");
        PEM_write_bio_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        BIO_free(out);
        return {certificateFile, keyFile};
    }

private:
    // Serials come from a per-authority counter, so the authority gets 1 and each issued
    // certificate the next number. Validity runs from one hour before now to one day after, so a
    // small clock offset between generation and handshake cannot fail verification.
    void fill(X509* certificate, EVP_PKEY* key, const char* commonName, X509* issuer,
              bool authority)
    {
        // The version field counts from zero: 2 means X.509 v3, which the extensions added below
        // need.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), ++m_serial);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* subject = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Album tests"), -1, -1,
                                   0);
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
        // With no issuer the certificate names itself as issuer, making it self-signed.
        X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : subject);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        // The issuer given here lets "keyid" below copy the authority's subject key identifier;
        // for the authority itself, the certificate serves as its own issuer.
        X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
        // Builds one extension from its config string; X509_add_ext stores a copy, so the original
        // is freed right after.
        const auto extend = [&](int nid, const char* value) {
            X509_EXTENSION* extension =
                X509V3_EXT_conf_nid(nullptr, &context, nid, const_cast<char*>(value));
            X509_add_ext(certificate, extension, -1);
            X509_EXTENSION_free(extension);
        };
        // Added to every certificate; the authority's identifier is what its issued certificates
        // reference through "keyid".
        extend(NID_subject_key_identifier, "hash");
        if (authority) {
            extend(NID_basic_constraints, "critical,CA:TRUE");
            extend(NID_key_usage, "critical,keyCertSign,cRLSign");
        } else {
            extend(NID_authority_key_identifier, "keyid");
            extend(NID_basic_constraints, "critical,CA:FALSE");
            extend(NID_key_usage, "critical,digitalSignature");
            extend(NID_ext_key_usage, "serverAuth");
            extend(NID_subject_alt_name, "IP:127.0.0.1");
        }
    }

    // Writes the certificate as PEM, replacing any existing file of that name.
    static void write(X509* certificate, const QString& file)
    {
        BIO* out = BIO_new_file(QFile::encodeName(file).constData(), "w");
        PEM_write_bio_X509(out, certificate);
        BIO_free(out);
    }

    QString m_folder;
    QString m_name;
    // Signs both the authority's own certificate and every certificate issued later, so it must
    // live as long as the authority.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
    std::unique_ptr<X509, decltype(&X509_free)> m_certificate;
    // Starts at 0, so the first serial handed out is 1.
    long m_serial = 0;
};

// An https server on 127.0.0.1 at a free port, on a thread of its own.
class SecureServer
{
public:
    // Loads the PEM pair by path in the local file-name encoding, then binds a free port at once.
    // This way url() and routes() work before start(), and valid() is false if loading failed or
    // no port was bound.
    explicit SecureServer(const std::pair<QString, QString>& certificateAndKey)
        : m_server(QFile::encodeName(certificateAndKey.first).constData(),
                   QFile::encodeName(certificateAndKey.second).constData())
    {
        m_port = m_server.bind_to_any_port("127.0.0.1");
    }
    // stop() makes listen_after_bind return, so the join finishes; joinable() covers a server that
    // was never started.
    ~SecureServer()
    {
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    httplib::SSLServer& routes() { return m_server; }
    bool valid() const { return m_server.is_valid() && m_port > 0; }

    void start()
    {
        // Listening runs on its own thread; start() polls every millisecond and returns only once
        // is_running() reports true.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    QString url(const std::string& path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2")
            .arg(m_port)
            .arg(QString::fromStdString(path));
    }

private:
    httplib::SSLServer m_server;
    std::thread m_thread;
    int m_port = 0;
};

// Registers a GET route that answers with only a status and a Location header. The location is
// sent exactly as given, so resolving a relative one is left to the client.
void redirect(httplib::Server& server, const std::string& path, int status,
              const std::string& location)
{
    server.Get(path, [status, location](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_header("Location", location);
    });
}

// The import's fetch text, which the tests alone read.
struct ImportForTests : PageImport {
    using PageImport::fetchText;
};

} // namespace

// Qt Test runs initTestCase once, then each slot row by row in declared order, calling cleanup
// after every row.
class TestHttpsImport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void withHttpsOn_data();
    void withHttpsOn();
    void withoutItTodaysRulesHold_data();
    void withoutItTodaysRulesHold();
    void shippedSettingsTurnHttpsOn();

private:
    // The main window as params.ini in the program's folder sets it up,
    // trusting the test's authority.
    std::unique_ptr<TFmine> makeWindow();
    HttpOptions trustingOptions() const;
    void writeSettings(const QByteArray& text);
    // Presses "Выполнить" with the address and waits for the import and its
    // boxes.
    QStringList execute(TFmine& window, const QString& address);

    // m_folder stands in as the program's folder, where params.ini is written and read; the
    // certificates live in a separate folder.
    QTemporaryDir m_folder;
    QTemporaryDir m_certificates;
    std::unique_ptr<TestAuthority> m_trusted;
    // Signs the untrusted server's certificate; the client is never handed this authority's file.
    std::unique_ptr<TestAuthority> m_stranger;
    TestServer m_plain;
    std::unique_ptr<SecureServer> m_secure;
    std::unique_ptr<SecureServer> m_untrusted;
    // Atomic because the server thread increments it while the test thread resets and reads it.
    std::atomic<int> m_secureRequests{0};
};

void TestHttpsImport::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QVERIFY(m_certificates.isValid());
    // The program folder is redirected before any window exists, so every params.ini access lands
    // in the temporary folder.
    ProgramFolder::setPathForTests(m_folder.path());
    m_trusted = std::make_unique<TestAuthority>(m_certificates.path(), QStringLiteral("trusted"));
    m_stranger = std::make_unique<TestAuthority>(m_certificates.path(), QStringLiteral("other"));
    m_secure =
        std::make_unique<SecureServer>(m_trusted->issueForLoopback(QStringLiteral("secure")));
    m_untrusted =
        std::make_unique<SecureServer>(m_stranger->issueForLoopback(QStringLiteral("untrusted")));
    QVERIFY(m_secure->valid());
    QVERIFY(m_untrusted->valid());

    // The content is a string literal, so the pointer captured by each handler stays valid while
    // the servers run.
    const auto page = [](const char* content) {
        return [content](const httplib::Request&, httplib::Response& response) {
            response.set_content(content, "text/html");
        };
    };
    // Bases with no path, joined to absolute Location values such as secure + "/chain/2".
    const std::string plain = m_plain.url("").toStdString();
    const std::string secure = m_secure->url("").toStdString();
    httplib::Server& http = m_plain.routes();
    httplib::SSLServer& https = m_secure->routes();
    // Counts every request that reaches the trusted https server, then returns Unhandled so normal
    // routing still answers it.
    https.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
        ++m_secureRequests;
        return httplib::Server::HandlerResponse::Unhandled;
    });

    http.Get("/ok", page("<i Url=\"/p/1.jpg\"> <i Url=\"/p/2.JPG\">"));
    https.Get("/secure", page("<i Url=\"/p/secure.jpg\">"));
    // The untrusted server serves the same page, so any failure there can come only from its
    // certificate.
    m_untrusted->routes().Get("/secure", page("<i Url=\"/p/secure.jpg\">"));

    redirect(http, "/to-https", 301, secure + "/secure");
    // 301, 307, 308 and 303 in a row, from one scheme to the other; the
    // last Location is relative, resolved against the https server that
    // sent it, where alone the page stands.
    redirect(http, "/chain", 301, secure + "/chain/2");
    redirect(https, "/chain/2", 307, plain + "/chain/3");
    redirect(http, "/chain/3", 308, secure + "/chain/4");
    redirect(https, "/chain/4", 303, "../secure");
    // /hop/n takes n redirects more to the page.
    http.Get(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        const int left = std::stoi(request.matches[1]);
        if (left == 0) {
            response.set_content("<i Url=\"/p/1.jpg\"> <i Url=\"/p/2.JPG\">", "text/html");
            return;
        }
        response.status = left % 2 ? 302 : 301;
        response.set_header("Location", "/hop/" + std::to_string(left - 1));
    });
    // Points at itself, so it is expected to hit the same redirect limit as /hop/6.
    redirect(http, "/loop", 302, "/loop");
    redirect(http, "/to-ftp", 301, "ftp://127.0.0.1/secure");
    // A followed redirect lands on the stranger-signed server, so the chain fails on the
    // certificate after one hop.
    redirect(http, "/to-untrusted", 302, m_untrusted->url("/secure").toStdString());
    redirect(http, "/found", 302, "/ok");
    redirect(http, "/see-other", 303, "/ok");
    // Starts with a 302 and then continues to the 301 of /to-https.
    redirect(http, "/found-then-moved", 302, "/to-https");
    redirect(http, "/found-https", 302, secure + "/secure");
    http.Get("/missing",
             [](const httplib::Request&, httplib::Response& response) { response.status = 404; });

    // Started only after every route is registered, so no request meets a partial route table.
    m_plain.start();
    m_secure->start();
    m_untrusted->start();
}

void TestHttpsImport::cleanup()
{
    // Ensures the next row's "no params.ini" case really has no file.
    QFile::remove(ProgramFolder::file(QStringLiteral("params.ini")));
}

HttpOptions TestHttpsImport::trustingOptions() const
{
    // Starts from the program's own page options, so the tests exercise the shipped defaults plus
    // trust in the test authority.
    HttpOptions options = TFmine::pageFetchOptions();
    options.certificateFile = QFile::encodeName(m_trusted->certificateFile());
    // Schannel (libcurl on Windows) asks for revocation data the test's
    // authority does not give.
    options.revocationBestEffort = true;
    options.stallTimeoutMs = 5000;
    return options;
}

void TestHttpsImport::writeSettings(const QByteArray& text)
{
    // Writes the bytes unchanged, so rows control the line endings and invalid values themselves.
    QFile settings(ProgramFolder::file(QStringLiteral("params.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    QCOMPARE(settings.write(text), text.size());
}

std::unique_ptr<TFmine> TestHttpsImport::makeWindow()
{
    auto window = std::make_unique<TFmine>();
    // The list model is checked before the window is used; fetch options are set before show and
    // before any import starts.
    checkModel(window->UrlList->model());
    window->setPageFetchOptions(trustingOptions());
    window->show();
    return window;
}

QStringList TestHttpsImport::execute(TFmine& window, const QString& address)
{
    // Rows never expect this item, so the link check passes only if the import clears the list
    // first.
    window.UrlList->addItem(QStringLiteral("left from before"));
    window.URLEdit->setText(address);
    ModalAnswerer answerer;
    // The spy exists before the click, so a finished signal emitted during the click is still
    // caught.
    QSignalSpy done(window.pageImport, &PageImport::finished);
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    // On timeout, the returned one-item list cannot equal any expected list of boxes.
    if (!done.wait(30'000))
        return {QStringLiteral("the import did not end")};
    return answerer.texts;
}

void TestHttpsImport::withHttpsOn_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("links");
    // A failure line is a prefix plus reason. In these rows, kFailurePrefix marks a failed first
    // request, kRedirectFailedPrefix a failure after a followed redirect, and kOtherStatusPrefix a
    // status that is not followed.
    QTest::addColumn<QString>("failureLine"); // what the extraction reads; empty: the page came

    const QString redirected = fetch::kRedirectFailedPrefix;
    QTest::newRow("https page") << m_secure->url("/secure") << kSecureLinks << QString();
    QTest::newRow("301 from http to https")
        << m_plain.url("/to-https") << kSecureLinks << QString();
    QTest::newRow("301, 307, 308, 303 between http and https, the last relative")
        << m_plain.url("/chain") << kSecureLinks << QString();
    QTest::newRow("one 302, as without https") << m_plain.url("/found") << kPageLinks << QString();
    // Five followed redirects still reach the page; the sixth row shows the limit is five.
    QTest::newRow("five redirects") << m_plain.url("/hop/5") << kPageLinks << QString();
    QTest::newRow("a sixth redirect")
        << m_plain.url("/hop/6") << QStringList()
        << redirected + QStringLiteral("Сервер переадресует больше 5 раз подряд");
    QTest::newRow("endless redirects")
        << m_plain.url("/loop") << QStringList()
        << redirected + QStringLiteral("Сервер переадресует больше 5 раз подряд");
    QTest::newRow("redirect to ftp")
        << m_plain.url("/to-ftp") << QStringList()
        << redirected + QStringLiteral("Адреса вида «ftp» не загружаются");
    QTest::newRow("404, not followed")
        << m_plain.url("/missing") << QStringList()
        << fetch::kOtherStatusPrefix + QStringLiteral("HTTP/1.1 404 Not Found");
    QTest::newRow("untrusted certificate")
        << m_untrusted->url("/secure") << QStringList()
        << fetch::kFailurePrefix +
               QStringLiteral("Сертификат сервера не заслуживает доверия (его издатель не из "
                              "числа доверенных)");
    QTest::newRow("redirect to an untrusted certificate")
        << m_plain.url("/to-untrusted") << QStringList()
        << redirected + QStringLiteral("Сертификат сервера не заслуживает доверия (его издатель не "
                                       "из числа доверенных)");
}

void TestHttpsImport::withHttpsOn()
{
    QFETCH(QString, address);
    QFETCH(QStringList, links);
    QFETCH(QString, failureLine);
    // With https=1 the window path reads it from params.ini, while the direct fetch gets the same
    // switch through protocols(true) and the third argument.
    writeSettings("[param]\nhttps=1\n");

    // The line the extraction reads in place of the page.
    HttpOptions options = trustingOptions();
    options.protocols = PageImport::protocols(true);
    HttpClient client(options);
    const QString fetched = ImportForTests::fetchText(client, address, true);
    // A successful fetch is checked only by not starting with the error word the failure lines
    // begin with; failures must match exactly, with CRLF appended.
    if (failureLine.isEmpty())
        QVERIFY2(!fetched.startsWith(QStringLiteral("Ошибка")), qPrintable(fetched));
    else
        QCOMPARE(fetched, failureLine + QStringLiteral("\r\n"));

    const auto window = makeWindow();
    const QStringList boxes = execute(*window, address);
    QCOMPARE(window->UrlList->items(), links);
    if (failureLine.isEmpty())
        QCOMPARE(boxes, QStringList());
    else
        QCOMPARE(boxes, QStringList{fetch::failureForUser(failureLine, address, QString())});
}

void TestHttpsImport::withoutItTodaysRulesHold_data()
{
    // namesTheSetting says whether the failure box must point the user at https=1 in params.ini.
    QTest::addColumn<QByteArray>("settings"); // empty: no params.ini
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("failureLine");
    QTest::addColumn<bool>("namesTheSetting");

    // CRLF endings, a start marker and an explicit https=0, all of which must still read as off.
    const QByteArray off = "[param]\r\nstart=Url=\"\r\nhttps=0\r\n";
    const QString refused = QStringLiteral("Адреса вида «https» не загружаются");
    QTest::newRow("https address, no params.ini")
        << QByteArray() << m_secure->url("/secure") << QStringList()
        << fetch::kFailurePrefix + refused << true;
    QTest::newRow("https address, https=0") << off << m_secure->url("/secure") << QStringList()
                                            << fetch::kFailurePrefix + refused << true;
    // Only "1" turns https on; "yes" behaves like no setting at all.
    QTest::newRow("https address, a value other than 1")
        << QByteArray("[param]\nhttps=yes\n") << m_secure->url("/secure") << QStringList()
        << fetch::kFailurePrefix + refused << true;
    // With https off, a 301 is not followed and is reported as an ordinary status, while a single
    // 302 is followed.
    QTest::newRow("301, no params.ini")
        << QByteArray() << m_plain.url("/to-https") << QStringList()
        << fetch::kOtherStatusPrefix + QStringLiteral("HTTP/1.1 301 Moved Permanently") << true;
    QTest::newRow("303, https=0") << off << m_plain.url("/see-other") << QStringList()
                                  << fetch::kOtherStatusPrefix +
                                         QStringLiteral("HTTP/1.1 303 See Other")
                                  << true;
    // The 302 is followed, and the 301 after it is reported as a failed redirect.
    QTest::newRow("302, then 301")
        << off << m_plain.url("/found-then-moved") << QStringList()
        << fetch::kRedirectFailedPrefix + QStringLiteral("HTTP/1.1 301 Moved Permanently") << true;
    QTest::newRow("302 to an https address")
        << QByteArray() << m_plain.url("/found-https") << QStringList()
        << fetch::kRedirectFailedPrefix + refused << true;
    QTest::newRow("one 302 followed")
        << off << m_plain.url("/found") << kPageLinks << QString() << false;
    QTest::newRow("404 says nothing of the setting")
        << off << m_plain.url("/missing") << QStringList()
        << fetch::kOtherStatusPrefix + QStringLiteral("HTTP/1.1 404 Not Found") << false;
}

void TestHttpsImport::withoutItTodaysRulesHold()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, address);
    QFETCH(QStringList, links);
    QFETCH(QString, failureLine);
    QFETCH(bool, namesTheSetting);
    if (!settings.isEmpty())
        writeSettings(settings);

    // Today's error lines, word for word.
    HttpClient client(TFmine::pageFetchOptions());
    const QString fetched = ImportForTests::fetchText(client, address);
    if (failureLine.isEmpty())
        QVERIFY2(!fetched.startsWith(QStringLiteral("Ошибка")), qPrintable(fetched));
    else
        QCOMPARE(fetched, failureLine + QStringLiteral("\r\n"));

    const auto window = makeWindow();
    // Reset after the direct fetch, so the check below covers the window's import alone.
    m_secureRequests = 0;
    const QStringList boxes = execute(*window, address);
    QCOMPARE(window->UrlList->items(), links);
    // No request reached the https server, not even through a 302, so the refusal happens before
    // any connection.
    QCOMPARE(m_secureRequests.load(), 0);
    // The absolute path with native separators, the form the box is expected to show.
    const QString settingsFile = QDir::toNativeSeparators(
        QFileInfo(m_folder.filePath(QStringLiteral("params.ini"))).absoluteFilePath());
    if (failureLine.isEmpty()) {
        QCOMPARE(boxes, QStringList());
        return;
    }
    QCOMPARE(boxes, QStringList{fetch::failureForUser(failureLine, address, settingsFile)});
    const QString box = boxes.first();
    const QString line = QStringLiteral("https=1 в раздел [param] файла ") + settingsFile;
    // Both the https=1 line and the off wording must appear exactly when the row names the
    // setting.
    QCOMPARE(box.contains(line), namesTheSetting);
    QCOMPARE(box.contains(QStringLiteral("выключены в настройках")), namesTheSetting);
}

void TestHttpsImport::shippedSettingsTurnHttpsOn()
{
    // The file that ships beside the program: the default markers, and
    // https on under a comment saying what it does.
    QFile shipped(QStringLiteral(ALBUM_SHIPPED_SETTINGS));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QByteArray text = shipped.readAll();
    // Lines are split on '\n' only, so the exact match below needs "https=1" with no trailing CR.
    const QList<QByteArray> lines = text.trimmed().split('\n');
    const qsizetype at = lines.indexOf(QByteArray("https=1"));
    // The match must have a preceding line, which must be a ';' comment that mentions https=1.
    QVERIFY(at > 0);
    QVERIFY(lines[at - 1].startsWith(';'));
    QVERIFY(lines[at - 1].contains("https=1"));
    const ProfileReader reader(QStringLiteral(ALBUM_SHIPPED_SETTINGS));
    const QString param = QStringLiteral("param");
    QCOMPARE(reader.readString(param, QStringLiteral("https"), QString()), QStringLiteral("1"));
    QCOMPARE(reader.readString(param, QStringLiteral("start"), QString()), kStart);
    QCOMPARE(reader.readString(param, QStringLiteral("end"), QString()), kEnd);

    // The program started with it takes an https page behind a 301.
    writeSettings(text);
    const auto window = makeWindow();
    // No boxes and the secure link show that the shipped file lets the 301 from http to https be
    // followed.
    QCOMPARE(execute(*window, m_plain.url("/to-https")), QStringList());
    QCOMPARE(window->UrlList->items(), kSecureLinks);
}

ALBUM_TEST_MAIN(TestHttpsImport)
#include "tst_httpsimport.moc"
