// Public interface of src/link: other folders include only this header.
#pragma once

