// Public interface of src/traffic: other folders include only this header.
#pragma once

