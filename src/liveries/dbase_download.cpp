/*
 * Chains the download and the reading of the database; a failed download throws before the reader
 * empties the containers.
 */
#include "liveries/dbase.h"

#include "app/app.h"
#include "foundation/foundation.h"

namespace vrx {

bool gf_readDbase()
{
    const std::filesystem::path path = g_inputFolder / "temp2.xml";
    if (!gf_downloadDbase(path)) {
        throw SysErrorException(sys_err::dbaseDownload);
    }
    return gf_readDbaseFile(path);
}

}  // namespace vrx
