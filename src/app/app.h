// Public interface of src/app: other folders include only this header.
#pragma once

