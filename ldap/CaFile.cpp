#include "ldap/CaFile.h"

#include "directory/DirectoryTexts.h"
#include "platform/PosixIo.h"

#include <cerrno>
#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <sys/stat.h>

namespace tarvelin {
namespace {

std::string reasonOf(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return std::string(texts::caFileMissing);
    case EACCES:
    case EPERM:
        return std::string(texts::caFileDenied);
    default:
        return texts::caFileUnreadable(err);
    }
}

// The number of certificates GnuTLS takes from `pem` as trusted CAs, the way libldap loads its
// CA file; 0 when it takes none or refuses the text.
int certificatesIn(const std::string& pem) {
    gnutls_certificate_credentials_t credentials = nullptr;
    if (gnutls_certificate_allocate_credentials(&credentials) != GNUTLS_E_SUCCESS)
        return 0;
    const gnutls_datum_t datum{reinterpret_cast<unsigned char*>(const_cast<char*>(pem.data())),
                               static_cast<unsigned>(pem.size())};
    const int count =
        gnutls_certificate_set_x509_trust_mem(credentials, &datum, GNUTLS_X509_FMT_PEM);
    gnutls_certificate_free_credentials(credentials);
    return count > 0 ? count : 0;
}

} // namespace

std::optional<std::string> caFileProblem(const std::string& path) {
    // Non-blocking, so that a FIFO at the path is reported instead of waited on.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return reasonOf(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return reasonOf(errno);
    if (S_ISDIR(st.st_mode))
        return std::string(texts::caFileFolder);
    if (!S_ISREG(st.st_mode))
        return std::string(texts::caFileNotRegular);
    std::string bytes;
    if (const int err = readAll(fd.get(), true, static_cast<std::size_t>(st.st_size), bytes);
        err != 0)
        return reasonOf(err);
    if (bytes.empty())
        return std::string(texts::caFileEmpty);
    if (certificatesIn(bytes) == 0)
        return std::string(texts::caFileNoCertificate);
    return std::nullopt;
}

} // namespace tarvelin
