// Public interface of src/liveries: other folders include only this header.
#pragma once

